# trim: the card list trimming, on the real fixture list and small hand-made ones.
mirkle_test(mirkle_data_trim_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/trim_test.cpp
            LIBS mirkle_data_trim nlohmann_json::nlohmann_json)
