# scan: tailing a growing file, and the service on temporary installation folders.
mirkle_test(mirkle_gamelog_scan_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/log_increment_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/log_start_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/scan_service_test.cpp
  LIBS mirkle_gamelog_scan)
