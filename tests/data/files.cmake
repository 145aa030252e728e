mirkle_test(mirkle_data_files_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/package_files_test.cpp
            LIBS mirkle_data_files)
