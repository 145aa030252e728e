# trim: the card list trimmed into the package records (pure; no files, no network).

add_library(mirkle_data_trim STATIC ${CMAKE_CURRENT_LIST_DIR}/trim.cpp)
mirkle_warnings(mirkle_data_trim)
target_include_directories(mirkle_data_trim PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(mirkle_data_trim
  PUBLIC mirkle_locales absl::status absl::statusor
  PRIVATE mirkle_platform_base simdjson::simdjson absl::flat_hash_map absl::flat_hash_set)
