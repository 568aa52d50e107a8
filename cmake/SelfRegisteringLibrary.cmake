# A library whose source files may register themselves with a factory from static objects that
# nothing else refers to. A plain static library would leave such object files out of the link,
# and their registrars would never run, so the library is linked whole into every program that
# uses it: <name> is an interface target that links the archive <name>_archive whole. Link
# <name>, never <name>_archive; add the archive's own dependencies to <name>_archive.
function(wz_add_self_registering_library name)
  add_library(${name}_archive STATIC ${ARGN})
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}_archive>")
endfunction()
