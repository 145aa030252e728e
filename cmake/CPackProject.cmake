# Per-generator settings CPack reads as it runs: the tarball alone carries its libraries and the
# release marker (which lists them, so it is written last); the .deb's programs use the system's.
if(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_PRE_BUILD_SCRIPTS "${CPACK_MIRKLE_BUNDLE_SCRIPT};${CPACK_MIRKLE_MARKER_SCRIPT}")
elseif(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PRE_BUILD_SCRIPTS "${CPACK_MIRKLE_SYSTEM_PATHS_SCRIPT}")
endif()
