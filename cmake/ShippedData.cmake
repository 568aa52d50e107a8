# Makes the game folder the tests and benchmarks read: the checkout's data/ as git holds it (the
# index: a fresh clone's commit, or what a developer staged), never as a player left it. Saves,
# screenshots, stream files and the edits the game or its editors made in data/ stay out of it.
#
#   cmake -DSOURCE=<checkout> -DOUT=<folder> -P ShippedData.cmake
#
# OUT ends up holding exactly the tracked files of data/, byte for byte: a file that differs is
# written again (so whatever a test run changed in OUT is undone by the next build), what is not
# tracked is removed, and an unchanged file keeps its time (the configure step reads "game.xml"
# from OUT and depends on it). Outside a git checkout (a source archive) OUT is data/ as it stands
# without what the game writes there itself, with a warning. Nothing in SOURCE is written.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE OR NOT OUT)
  message(FATAL_ERROR "usage: cmake -DSOURCE=<checkout> -DOUT=<folder> -P ShippedData.cmake")
endif()
set(stage "${OUT}.new")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}/data")
find_program(WZ_GIT git)
set(tracked "")
if(WZ_GIT)
  execute_process(COMMAND "${WZ_GIT}" -C "${SOURCE}" ls-files -- data/game.xml OUTPUT_VARIABLE tracked
                  ERROR_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    set(tracked "")
  endif()
endif()
if(tracked)
  execute_process(COMMAND "${WZ_GIT}" -C "${SOURCE}" ls-files -z -- data
                  COMMAND "${WZ_GIT}" -C "${SOURCE}" checkout-index -z -f --stdin "--prefix=${stage}/"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "shipped data: git could not write the tracked files of ${SOURCE}/data")
  endif()
else()
  message(WARNING "shipped data: ${SOURCE} is not a git checkout: the tests read its data/ as it stands")
  file(COPY "${SOURCE}/data/" DESTINATION "${stage}/data")
  file(GLOB made LIST_DIRECTORIES true "${stage}/data/saves" "${stage}/data/q5_std*.txt"
       "${stage}/data/screenshot*.jpg")
  if(made)
    file(REMOVE_RECURSE ${made})
  endif()
endif()

set(shipped "${stage}/data")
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
