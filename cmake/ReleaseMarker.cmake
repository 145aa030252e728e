# Run by CPack before it packs the tarball (never for the .deb, nor for `cmake --install`): writes
# the marker by which the updater knows a tree this tarball made, with the release's version and
# every file and folder the tarball holds, folders ending in "/". The updater replaces only such a
# tree, and only when nothing else lies in it.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${root}" "${root}/*")
list(SORT entries)
set(text "mirkle-release 1\nversion ${CPACK_PACKAGE_VERSION}\nplatform linux-amd64\n")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${root}/${entry}")
    string(APPEND text "${entry}/\n")
  else()
    string(APPEND text "${entry}\n")
  endif()
endforeach()
string(APPEND text ".mirkle-release\n")
file(WRITE "${root}/.mirkle-release" "${text}")
