# Makes the game folder the tests and benchmarks read: the checkout's data/ as shipped, never as a
# player left it. Saves, screenshots, stream files and the edits the game or its editors made in
# data/ stay out of it.
#
#   cmake -DSOURCE=<checkout> -DOUT=<folder> [-DKEEP=<folder>] -P ShippedData.cmake
#
# In a git checkout "as shipped" is data/ as git's index holds it (a fresh clone's commit, or what a
# developer staged). Outside git (a checkout unpacked from an archive) it is data/ as it stood the
# first time this ran, before the game could be played: that copy is kept in KEEP (by default the
# checkout's build/data-at-first-build, which every build folder of the checkout shares and a
# fresh start of one leaves alone) and every later run reads it, whatever data/ holds by then.
# Without git, deleting KEEP makes the next run take data/ as it then stands.
#
# OUT ends up holding exactly the shipped files, byte for byte: a file that differs is written
# again (so whatever a test run changed in OUT is undone by the next build), what is not shipped is
# removed, and an unchanged file keeps its time (the configure step reads "game.xml" from OUT and
# depends on it). Nothing in SOURCE is written but KEEP.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE OR NOT OUT)
  message(FATAL_ERROR "usage: cmake -DSOURCE=<checkout> -DOUT=<folder> [-DKEEP=<folder>] -P ShippedData.cmake")
endif()
if(NOT KEEP)
  set(KEEP "${SOURCE}/build/data-at-first-build")
endif()
find_program(WZ_GIT git)
set(tracked "")
if(WZ_GIT)
  execute_process(COMMAND "${WZ_GIT}" -C "${SOURCE}" ls-files -- data/game.xml OUTPUT_VARIABLE tracked
                  ERROR_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    set(tracked "")
  endif()
endif()

set(stage "${OUT}.new")
file(REMOVE_RECURSE "${stage}")
if(tracked)
  file(MAKE_DIRECTORY "${stage}/data")
  execute_process(COMMAND "${WZ_GIT}" -C "${SOURCE}" ls-files -z -- data
                  COMMAND "${WZ_GIT}" -C "${SOURCE}" checkout-index -z -f --stdin "--prefix=${stage}/"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "shipped data: git could not write the tracked files of ${SOURCE}/data")
  endif()
  set(shipped "${stage}/data")
else()
  if(NOT IS_DIRECTORY "${KEEP}")
    # Taken whole under a name of its own, then renamed (a folder is renamed only onto none or an
    # empty one): of two runs side by side (both build types configured at once), the copy complete
    # first is kept.
    string(RANDOM LENGTH 8 suffix)
    set(taking "${KEEP}.taking-${suffix}")
    file(REMOVE_RECURSE "${taking}")
    file(COPY "${SOURCE}/data/" DESTINATION "${taking}")
    # What the game and its editors write there themselves is never shipped.
    file(GLOB made LIST_DIRECTORIES true "${taking}/saves" "${taking}/q5_std*.txt" "${taking}/screenshot*.jpg"
         "${taking}/properties/usersettings.xml")
    if(made)
      file(REMOVE_RECURSE ${made})
    endif()
    file(RENAME "${taking}" "${KEEP}" RESULT renamed)
    if(renamed EQUAL 0)
      message(STATUS "shipped data: ${SOURCE} is not a git checkout: its data/ as it stands now is kept in "
                     "${KEEP}, and the tests read that copy from now on")
    else()
      file(REMOVE_RECURSE "${taking}")
    endif()
  endif()
  if(NOT EXISTS "${KEEP}/game.xml")
    message(FATAL_ERROR "shipped data: ${KEEP}, the copy of data/ kept at the first build, holds no game.xml")
  endif()
  set(shipped "${KEEP}")
endif()

file(GLOB_RECURSE want RELATIVE "${shipped}" LIST_DIRECTORIES false "${shipped}/*")
file(GLOB_RECURSE want_folders RELATIVE "${shipped}" LIST_DIRECTORIES true "${shipped}/*")
file(MAKE_DIRECTORY "${OUT}")
file(GLOB_RECURSE have RELATIVE "${OUT}" LIST_DIRECTORIES true "${OUT}/*")
# What is not shipped goes first, deepest first, so that a file may take a folder's place.
list(SORT have ORDER DESCENDING)
foreach(entry IN LISTS have)
  if(IS_SYMLINK "${OUT}/${entry}" OR NOT IS_DIRECTORY "${OUT}/${entry}")
    list(FIND want "${entry}" at)
  else()
    list(FIND want_folders "${entry}" at)
    if(at GREATER_EQUAL 0 AND NOT IS_DIRECTORY "${shipped}/${entry}")
      set(at -1)
    endif()
  endif()
  if(at LESS 0)
    file(REMOVE_RECURSE "${OUT}/${entry}")
  endif()
endforeach()
foreach(file IN LISTS want)
  if(IS_SYMLINK "${OUT}/${file}")
    file(REMOVE "${OUT}/${file}")
  endif()
  get_filename_component(folder "${OUT}/${file}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${shipped}/${file}" "${OUT}/${file}" ONLY_IF_DIFFERENT)
endforeach()
file(REMOVE_RECURSE "${stage}")
