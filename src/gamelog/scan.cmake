# scan: tailing the logs and the background service that turns them into matches.

add_library(mirkle_gamelog_scan STATIC ${CMAKE_CURRENT_LIST_DIR}/log_increment.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/log_start.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/scan_state.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/scan_service.cpp)
mirkle_warnings(mirkle_gamelog_scan)
target_include_directories(mirkle_gamelog_scan PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(mirkle_gamelog_scan PUBLIC mirkle_gamelog_parser absl::time
                                          PUBLIC absl::status
                                          PRIVATE mirkle_gamelog_logdir mirkle_matches mirkle_platform_base
                                                  absl::strings nlohmann_json::nlohmann_json
                                                  Threads::Threads)
