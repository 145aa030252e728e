# service: the HTTP client and the data service against a real HTTP server on 127.0.0.1.
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
mirkle_test(mirkle_data_service_tests
            SOURCES ${CMAKE_CURRENT_LIST_DIR}/data_service_test.cpp
                    ${CMAKE_CURRENT_LIST_DIR}/http_client_test.cpp
            LIBS mirkle_data_service PkgConfig::CPP_HTTPLIB Threads::Threads)
