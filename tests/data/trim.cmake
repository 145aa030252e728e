# trim: the card list trimming, on the real fixture list and small hand-made ones.
mirkle_test(mirkle_data_trim_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/trim_test.cpp
            LIBS mirkle_data_trim nlohmann_json::nlohmann_json)

mirkle_fuzz(mirkle_trim_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/trim_fuzz.cpp ${PROJECT_SOURCE_DIR}/src/data/trim.cpp
  LIBS mirkle_locales simdjson::simdjson absl::flat_hash_map absl::flat_hash_set)

# The command-line tool on the real list, and on a list without Battlegrounds cards.
set(trim_tool_cards ${MIRKLE_SHARED_FIXTURES_DIR}/cards)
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
set_tests_properties(mirkle_trim_tool.realList mirkle_trim_tool.noBattlegroundsCards
                     PROPERTIES SKIP_REGULAR_EXPRESSION "skipped: " TIMEOUT ${MIRKLE_TEST_TIMEOUT})
