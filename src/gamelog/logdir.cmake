# logdir: enabling the game's logs (log.config, client.config) and finding its log files.

if(APPLE)
  set(MIRKLE_LOGDIR_PLATFORM ${CMAKE_CURRENT_LIST_DIR}/logdir_macos.cpp)
else()
  # The Wine prefixes of the launchers the game runs in.
  set(MIRKLE_LOGDIR_PLATFORM ${CMAKE_CURRENT_LIST_DIR}/logdir_linux.cpp
                             ${CMAKE_CURRENT_LIST_DIR}/wine_prefixes.cpp
                             ${CMAKE_CURRENT_LIST_DIR}/launcher_configs.cpp
                             ${CMAKE_CURRENT_LIST_DIR}/visited_folders.cpp)
endif()
add_library(mirkle_gamelog_logdir STATIC ${CMAKE_CURRENT_LIST_DIR}/logdir.cpp
                                         ${MIRKLE_LOGDIR_PLATFORM})
mirkle_warnings(mirkle_gamelog_logdir)
target_include_directories(mirkle_gamelog_logdir PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(mirkle_gamelog_logdir
  PUBLIC absl::status absl::statusor absl::time
  PRIVATE mirkle_platform_base PkgConfig::RE2 absl::strings)
