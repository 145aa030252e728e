# parser: Power.log / LoadingScreen.log lines to finished Battlegrounds matches.

add_library(mirkle_gamelog_parser STATIC ${CMAKE_CURRENT_LIST_DIR}/parser.cpp
                                         ${CMAKE_CURRENT_LIST_DIR}/line_scan.cpp
                                         ${CMAKE_CURRENT_LIST_DIR}/live_game.cpp)
mirkle_warnings(mirkle_gamelog_parser)
target_include_directories(mirkle_gamelog_parser PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(mirkle_gamelog_parser PUBLIC absl::time absl::strings absl::status
                                                   absl::flat_hash_map mirkle_platform_base
                                            PRIVATE PkgConfig::RE2)
