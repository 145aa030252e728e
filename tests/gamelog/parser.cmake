# parser: the real logs of the fixtures, and small hand-made and edited excerpts.
mirkle_test(mirkle_gamelog_parser_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/parser_test.cpp
            LIBS mirkle_gamelog_parser nlohmann_json::nlohmann_json)

# The hand-written line scanners held to the expressions they replace.
mirkle_test(mirkle_gamelog_linescan_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/parser_scan_test.cpp
            LIBS mirkle_gamelog_parser)

mirkle_fuzz(mirkle_parser_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/parser_fuzz.cpp ${PROJECT_SOURCE_DIR}/src/gamelog/parser.cpp
          ${PROJECT_SOURCE_DIR}/src/gamelog/line_scan.cpp
          ${PROJECT_SOURCE_DIR}/src/gamelog/live_game.cpp
  LIBS PkgConfig::RE2 absl::time absl::strings absl::flat_hash_map)

# The live model of the running game, over the real logs at chosen lines.
mirkle_test(mirkle_gamelog_live_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/live_game_test.cpp
            LIBS mirkle_gamelog_parser)
