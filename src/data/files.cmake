# The package files: JSON encoding and decoding of the card records, atomic writes, the reads
# with their errors, the switch that replaces a package as one, and the legacy layout migration.
add_library(mirkle_data_files STATIC ${CMAKE_CURRENT_LIST_DIR}/package_files.cpp
                                     ${CMAKE_CURRENT_LIST_DIR}/package_switch.cpp)
mirkle_warnings(mirkle_data_files)
target_include_directories(mirkle_data_files PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(mirkle_data_files
  PUBLIC mirkle_locales mirkle_platform_base nlohmann_json::nlohmann_json absl::status
         absl::statusor
  PRIVATE fmt::fmt absl::flat_hash_map absl::flat_hash_set)
