# service: the data service (status, update check, background download of the package).
add_library(mirkle_data_service STATIC ${CMAKE_CURRENT_LIST_DIR}/data_service.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/byte_format.cpp)
mirkle_warnings(mirkle_data_service)
target_include_directories(mirkle_data_service PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(mirkle_data_service
  PUBLIC mirkle_data_files mirkle_data_trim mirkle_http mirkle_locales mirkle_platform_base
         absl::synchronization absl::time absl::status absl::statusor
  PRIVATE absl::strings fmt::fmt)
