# parser: the real logs of the fixtures, and small hand-made and edited excerpts.
mirkle_test(mirkle_gamelog_parser_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/parser_test.cpp
            LIBS mirkle_gamelog_parser nlohmann_json::nlohmann_json)

# libFuzzer needs Clang (tests/fuzz/run_parser_fuzz.sh configures such a build). The parser is
# compiled into the fuzzer again so that its coverage is instrumented.
if(CMAKE_CXX_COMPILER_ID MATCHES Clang)
  # The imported target of src/gamelog is local to that folder.
  set(parser_fuzz_flags -fsanitize=fuzzer)
  if(NOT MIRKLE_SANITIZE)
    list(APPEND parser_fuzz_flags -fsanitize=address,undefined)
  endif()
  add_executable(mirkle_parser_fuzz ${CMAKE_CURRENT_LIST_DIR}/parser_fuzz.cpp
                                    ${PROJECT_SOURCE_DIR}/src/gamelog/parser.cpp)
  mirkle_warnings(mirkle_parser_fuzz)
  target_include_directories(mirkle_parser_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(mirkle_parser_fuzz PRIVATE ${parser_fuzz_flags})
  target_link_options(mirkle_parser_fuzz PRIVATE ${parser_fuzz_flags})
  target_link_libraries(mirkle_parser_fuzz PRIVATE PkgConfig::RE2 absl::time absl::strings)
endif()
