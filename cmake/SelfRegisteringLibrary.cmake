# A library whose source files may register themselves with a factory from static objects that
# nothing else refers to. A plain static library would leave such object files out of the link,
# and their registrars would never run, so a static one is linked whole into every program that
# uses it: <name> is an interface target that links the library <name>_archive whole. A shared one
# (the test build's) is loaded whole anyway. Link <name>, never <name>_archive; add the library's
# own dependencies to <name>_archive.
set(CMAKE_LINK_LIBRARY_USING_WZ_NO_AS_NEEDED "LINKER:--push-state,--no-as-needed" "<LINK_ITEM>" "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_WZ_NO_AS_NEEDED_SUPPORTED TRUE)
function(wz_add_self_registering_library name)
  add_library(${name}_archive ${WZ_LIBRARY_TYPE} ${ARGN})
  add_library(${name} INTERFACE)
  if(WZ_LIBRARY_TYPE STREQUAL "SHARED")
    # Nothing may refer to the library's symbols: the linker must keep it even so.
    target_link_libraries(${name} INTERFACE "$<LINK_LIBRARY:WZ_NO_AS_NEEDED,${name}_archive>")
  else()
    target_link_libraries(${name} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}_archive>")
  endif()
endfunction()
