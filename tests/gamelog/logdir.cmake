mirkle_test(mirkle_gamelog_logdir_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/logdir_test.cpp
            LIBS mirkle_gamelog_logdir mirkle_platform_base)
