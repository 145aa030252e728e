# Run by CPack before it packs the .deb: the programs of a system installation find the system's
# libraries alone, so the RPATH meant for the tarball's lib/ folder goes.
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
foreach(program IN LISTS programs)
  file(RPATH_REMOVE FILE "${program}")
endforeach()
