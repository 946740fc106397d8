# huereg_add_version_resource(target description file_type [version]): gives a Windows program
# or DLL a version resource (Explorer's Details tab, GetFileVersionInfo, installers' version
# checks) made from project(VERSION), or the dotted version given (the installer test's
# stand-in DLLs of other versions), and the holder named in LICENSE. file_type is VFT_DLL or
# VFT_APP.
# The resource holds no time and no path, so that the same sources give the same bytes.
enable_language(RC)

file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE HUEREG_COPYRIGHT_LINE REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT HUEREG_COPYRIGHT_LINE)
  message(FATAL_ERROR "LICENSE names no copyright holder (a line starting 'Copyright ')")
endif()
# A double quote ends a string of the resource script; it is written twice there.
string(REPLACE "\"" "\"\"" HUEREG_COPYRIGHT_LINE "${HUEREG_COPYRIGHT_LINE}")

function(huereg_add_version_resource target description file_type)
  set(HUEREG_RC_VERSION ${PROJECT_VERSION})
  if(ARGC GREATER 3)
    set(HUEREG_RC_VERSION ${ARGV3})
  endif()
  # The fixed part holds four numbers: those of the version, then zeros.
  string(REPLACE "." ";" numbers ${HUEREG_RC_VERSION})
  list(APPEND numbers 0 0 0)
  list(SUBLIST numbers 0 4 numbers)
  list(JOIN numbers "," HUEREG_RC_VERSION_NUMBERS)
  set(HUEREG_RC_DESCRIPTION "${description}")
  set(HUEREG_RC_FILE_TYPE ${file_type})
  if(file_type STREQUAL "VFT_DLL")
    set(HUEREG_RC_FILE_NAME ${HUEREG_DLL_NAME})
  else()
    set(HUEREG_RC_FILE_NAME ${target}.exe)
  endif()
  get_filename_component(HUEREG_RC_INTERNAL_NAME ${HUEREG_RC_FILE_NAME} NAME_WE)
  set(rc ${CMAKE_BINARY_DIR}/generated/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/huereg-version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
