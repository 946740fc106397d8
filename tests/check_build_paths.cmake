# ctest driver (cmake -P): the files a build ships (libhuereg.so, libhuereg.a, ccsd) name
# neither its source folder nor its build folder, in their debugging information or anywhere
# else, whichever flags the packager gave and whether or not the links optimised.
# Arguments (-D): FILES and FOLDERS, each separated by commas.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" FILES "${FILES}")
string(REPLACE "," ";" FOLDERS "${FOLDERS}")
if(FILES STREQUAL "" OR FOLDERS STREQUAL "")
  message(FATAL_ERROR "no files or folders given (FILES, FOLDERS)")
endif()
set(failed FALSE)
foreach(file IN LISTS FILES)
  foreach(folder IN LISTS FOLDERS)
    # The folder as a regular expression that matches it literally.
    string(REGEX REPLACE "([][+.*()^$?|\\\\{}])" "\\\\\\1" pattern "${folder}")
    file(STRINGS "${file}" found REGEX "${pattern}" LIMIT_COUNT 1)
    if(found)
      message(SEND_ERROR "${file} names ${folder}: ${found}")
      set(failed TRUE)
    endif()
  endforeach()
endforeach()
if(NOT failed)
  message(STATUS "none of ${FILES} names ${FOLDERS}")
endif()
