# Per-generator settings CPack reads as it runs: the tarball alone carries the release marker.
if(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_PRE_BUILD_SCRIPTS "${CPACK_MIRKLE_MARKER_SCRIPT}")
endif()
