# logdir: the game's configuration files and log folders; on Linux also the launchers' files and
# the Wine prefixes they make, over made-up home folders.
set(MIRKLE_LOGDIR_TEST_PLATFORM)
if(NOT APPLE)
  set(MIRKLE_LOGDIR_TEST_PLATFORM ${CMAKE_CURRENT_LIST_DIR}/launcher_configs_test.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/wine_discovery_test.cpp)
endif()
mirkle_test(mirkle_gamelog_logdir_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/logdir_test.cpp ${MIRKLE_LOGDIR_TEST_PLATFORM}
  LIBS mirkle_gamelog_logdir mirkle_platform_base)

if(NOT APPLE)
  mirkle_fuzz(mirkle_launchers_fuzz
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher_configs_fuzz.cpp
            ${PROJECT_SOURCE_DIR}/src/gamelog/launcher_configs.cpp
    LIBS absl::strings)
endif()
