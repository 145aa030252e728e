# trim: the card list trimming, on the real fixture list and small hand-made ones.
mirkle_test(mirkle_data_trim_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/trim_test.cpp
            LIBS mirkle_data_trim nlohmann_json::nlohmann_json)

# libFuzzer needs Clang (tests/fuzz/run_trim_fuzz.sh configures such a build). The trimming is
# compiled into the fuzzer again so that its coverage is instrumented.
if(CMAKE_CXX_COMPILER_ID MATCHES Clang)
  set(trim_fuzz_flags -fsanitize=fuzzer)
  if(NOT MIRKLE_SANITIZE)
    list(APPEND trim_fuzz_flags -fsanitize=address,undefined)
  endif()
  add_executable(mirkle_trim_fuzz ${CMAKE_CURRENT_LIST_DIR}/trim_fuzz.cpp
                                  ${PROJECT_SOURCE_DIR}/src/data/trim.cpp)
  mirkle_warnings(mirkle_trim_fuzz)
  target_include_directories(mirkle_trim_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(mirkle_trim_fuzz PRIVATE ${trim_fuzz_flags})
  target_link_options(mirkle_trim_fuzz PRIVATE ${trim_fuzz_flags})
  target_link_libraries(mirkle_trim_fuzz PRIVATE mirkle_locales simdjson::simdjson
                                                 absl::flat_hash_map absl::flat_hash_set)
endif()

# The command-line tool on the real list, and on a list without Battlegrounds cards.
set(trim_tool_cards ${CMAKE_SOURCE_DIR}/../shared/fixtures/cards)
add_test(NAME mirkle_trim_tool.realList
         COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:mirkle-trim>
                 -DCARDS=${trim_tool_cards}/cards.bg-real.enUS.json
                 -DOUT=${CMAKE_CURRENT_BINARY_DIR}/trim_tool_ok -DLOCALE=enUS -DEXPECT=ok
                 -P ${CMAKE_CURRENT_LIST_DIR}/trim_tool_check.cmake)
add_test(NAME mirkle_trim_tool.noBattlegroundsCards
         COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:mirkle-trim>
                 -DCARDS=${trim_tool_cards}/zhCN_cards.collectible_2026-04.json
                 -DOUT=${CMAKE_CURRENT_BINARY_DIR}/trim_tool_fail -DLOCALE=zhCN -DEXPECT=fail
                 -P ${CMAKE_CURRENT_LIST_DIR}/trim_tool_check.cmake)
