# Reads the export table, src/runtime/exports.table, for everything made from it:
#   HUEREG_EXPORTS_TABLE          the file
#   HUEREG_DLL_NAME               the DLL's module name (HUEREG32.dll)
#   HUEREG_EXPORT_SLOTS           the number of address slots from ordinal 1
#   HUEREG_EXPORT_NAMES           the exported names in byte order, as the name table has them
#   HUEREG_EXPORT_ORDINAL_<name>  an export's ordinal
#   HUEREG_EXPORT_BYTES_<name>    the bytes of arguments it removes on i686
#   HUEREG_HOST_CALLS             the host's own calls, in the table's order: libhuereg.so
#                                 exports them beside the exports above, the DLL does not
#   HUEREG_HOST_EXPORTS           what libhuereg.so exports: the exports, then the host calls
set(HUEREG_EXPORTS_TABLE ${PROJECT_SOURCE_DIR}/src/runtime/exports.table)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${HUEREG_EXPORTS_TABLE})

unset(HUEREG_DLL_NAME)
unset(HUEREG_EXPORT_SLOTS)
set(HUEREG_EXPORT_NAMES "")
set(HUEREG_HOST_CALLS "")
file(STRINGS ${HUEREG_EXPORTS_TABLE} export_lines)
foreach(line IN LISTS export_lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  elseif(line MATCHES "^module +([A-Za-z0-9_]+\\.dll)$")
    set(HUEREG_DLL_NAME ${CMAKE_MATCH_1})
  elseif(line MATCHES "^slots +([1-9][0-9]*)$")
    set(HUEREG_EXPORT_SLOTS ${CMAKE_MATCH_1})
  elseif(line MATCHES "^([1-9][0-9]*) +([A-Za-z_][A-Za-z0-9_]*) +([0-9]+)$")
    set(name ${CMAKE_MATCH_2})
    if(name IN_LIST HUEREG_EXPORT_NAMES)
      message(FATAL_ERROR "${HUEREG_EXPORTS_TABLE}: ${name} is listed twice")
    endif()
    list(APPEND HUEREG_EXPORT_NAMES ${name})
    set(HUEREG_EXPORT_ORDINAL_${name} ${CMAKE_MATCH_1})
    set(HUEREG_EXPORT_BYTES_${name} ${CMAKE_MATCH_3})
  elseif(line MATCHES "^host +([A-Za-z_][A-Za-z0-9_]*)$")
    set(name ${CMAKE_MATCH_1})
    if(name IN_LIST HUEREG_HOST_CALLS)
      message(FATAL_ERROR "${HUEREG_EXPORTS_TABLE}: ${name} is listed twice")
    endif()
    list(APPEND HUEREG_HOST_CALLS ${name})
  else()
    message(FATAL_ERROR "${HUEREG_EXPORTS_TABLE}: cannot read the line '${line}'")
  endif()
endforeach()
if(NOT DEFINED HUEREG_DLL_NAME OR NOT DEFINED HUEREG_EXPORT_SLOTS OR HUEREG_EXPORT_NAMES STREQUAL "")
  message(FATAL_ERROR "${HUEREG_EXPORTS_TABLE} must give the module, the slots and the exports")
endif()

# One export a slot, within the slots.
set(export_ordinals "")
foreach(name IN LISTS HUEREG_EXPORT_NAMES)
  set(ordinal ${HUEREG_EXPORT_ORDINAL_${name}})
  if(ordinal GREATER HUEREG_EXPORT_SLOTS OR ordinal IN_LIST export_ordinals)
    message(FATAL_ERROR "${HUEREG_EXPORTS_TABLE}: ordinal ${ordinal} of ${name} is outside the slots or taken")
  endif()
  list(APPEND export_ordinals ${ordinal})
endforeach()
# A host call is no export of the DLL's.
foreach(name IN LISTS HUEREG_HOST_CALLS)
  if(name IN_LIST HUEREG_EXPORT_NAMES)
    message(FATAL_ERROR "${HUEREG_EXPORTS_TABLE}: ${name} is listed both as an export and as a host call")
  endif()
endforeach()
list(SORT HUEREG_EXPORT_NAMES COMPARE STRING)  # the name table is searched by byte order
set(HUEREG_HOST_EXPORTS ${HUEREG_EXPORT_NAMES} ${HUEREG_HOST_CALLS})
