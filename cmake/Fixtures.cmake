# Real data for tests and benchmarks. The game logs with a stated licence travel with the source
# as one xz archive (a tenth of their size), unpacked into the build tree when a target that
# reads them is built. Card lists, art and logs without a stated licence stay out of the
# repository: they are read from the shared fixture folder beside the checkout when it is
# there, and what needs them skips otherwise.
set(MIRKLE_FIXTURES_ARCHIVE ${PROJECT_SOURCE_DIR}/tests/fixtures/logs.tar.xz)
set(MIRKLE_FIXTURES_DIR ${PROJECT_BINARY_DIR}/fixtures)
set(MIRKLE_SHARED_FIXTURES_DIR ${PROJECT_SOURCE_DIR}/../shared/fixtures)

add_custom_command(
  OUTPUT ${MIRKLE_FIXTURES_DIR}/unpacked.stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${MIRKLE_FIXTURES_DIR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MIRKLE_FIXTURES_DIR}
  COMMAND ${CMAKE_COMMAND} -E chdir ${MIRKLE_FIXTURES_DIR}
          ${CMAKE_COMMAND} -E tar xf ${MIRKLE_FIXTURES_ARCHIVE}
  COMMAND ${CMAKE_COMMAND} -E touch ${MIRKLE_FIXTURES_DIR}/unpacked.stamp
  DEPENDS ${MIRKLE_FIXTURES_ARCHIVE}
  COMMENT "Unpacking the test fixtures")
add_custom_target(mirkle_fixtures DEPENDS ${MIRKLE_FIXTURES_DIR}/unpacked.stamp)

function(mirkle_use_fixtures target)
  add_dependencies(${target} mirkle_fixtures)
  target_compile_definitions(${target} PRIVATE
    MIRKLE_FIXTURES_DIR="${MIRKLE_FIXTURES_DIR}"
    MIRKLE_SHARED_FIXTURES_DIR="${MIRKLE_SHARED_FIXTURES_DIR}")
endfunction()
