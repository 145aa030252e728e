# Every mirkle target gets the same strict warnings; third-party headers come in as SYSTEM.
function(mirkle_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion -Wnon-virtual-dtor)
  if(MIRKLE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
