# Reads the export table, src/runtime/exports.table, for everything made from it:
#   HUEREG_EXPORTS_TABLE          the file
#   HUEREG_DLL_NAME               the DLL's module name (HUEREG32.dll)
#   HUEREG_EXPORT_SLOTS           the number of address slots from ordinal 1
#   HUEREG_EXPORT_NAMES           the exported names in byte order, as the name table has them
#   HUEREG_EXPORT_ORDINAL_<name>  an export's ordinal
#   HUEREG_EXPORT_BYTES_<name>    the bytes of arguments it removes on i686
#   HUEREG_HOST_CALLS             the host's own calls, in the table's order: libhuereg.so
#                                 exports them beside the exports above, the DLL does not
#   HUEREG_HOST_NODE_<name>       the version node of a host call
#   HUEREG_HOST_EXPORTS           what libhuereg.so exports: the exports, then the host calls
#   HUEREG_VERSION_NODES          libhuereg.so's version nodes, each after the one it inherits
#   HUEREG_VERSION_PARENT_<node>  the node it inherits, if any
#   HUEREG_VERSION_NAMES_<node>   what libhuereg.so exports under it (the exports are in the first)
#   HUEREG_RETIRED_NAMES          former names that libhuereg.so keeps for programs linked before
#   HUEREG_RETIRED_NODE_<name>    the node such a name is kept under, as name@node
set(HUEREG_EXPORTS_TABLE ${PROJECT_SOURCE_DIR}/src/runtime/exports.table)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${HUEREG_EXPORTS_TABLE})

unset(HUEREG_DLL_NAME)
unset(HUEREG_EXPORT_SLOTS)
set(HUEREG_EXPORT_NAMES "")
set(HUEREG_HOST_CALLS "")
set(HUEREG_VERSION_NODES "")
set(HUEREG_RETIRED_NAMES "")
# Each name once, in whichever role.
function(huereg_claim_name name)
  if(name IN_LIST HUEREG_EXPORT_NAMES OR name IN_LIST HUEREG_HOST_CALLS OR name IN_LIST HUEREG_RETIRED_NAMES)
    message(FATAL_ERROR "${HUEREG_EXPORTS_TABLE}: ${name} is listed twice")
  endif()
endfunction()
# The node a line names, which an earlier node line must have listed.
function(huereg_check_node node)
  if(NOT node IN_LIST HUEREG_VERSION_NODES)
    message(FATAL_ERROR "${HUEREG_EXPORTS_TABLE}: the version node ${node} is not listed before its use")
  endif()
endfunction()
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
    huereg_claim_name(${name})
    list(APPEND HUEREG_EXPORT_NAMES ${name})
    set(HUEREG_EXPORT_ORDINAL_${name} ${CMAKE_MATCH_1})
    set(HUEREG_EXPORT_BYTES_${name} ${CMAKE_MATCH_3})
  elseif(line MATCHES "^node +([A-Za-z_][A-Za-z0-9_.]*)( +([A-Za-z_][A-Za-z0-9_.]*))?$")
    set(node ${CMAKE_MATCH_1})
    set(parent "${CMAKE_MATCH_3}")
    if(node IN_LIST HUEREG_VERSION_NODES)
      message(FATAL_ERROR "${HUEREG_EXPORTS_TABLE}: the version node ${node} is listed twice")
    endif()
    if(NOT parent STREQUAL "")
      huereg_check_node(${parent})
      set(HUEREG_VERSION_PARENT_${node} ${parent})
    endif()
    list(APPEND HUEREG_VERSION_NODES ${node})
    set(HUEREG_VERSION_NAMES_${node} "")
  elseif(line MATCHES "^host +([A-Za-z_][A-Za-z0-9_]*)( +([A-Za-z_][A-Za-z0-9_.]*))?$")
    set(name ${CMAKE_MATCH_1})
    set(node "${CMAKE_MATCH_3}")
    huereg_claim_name(${name})
    if(node STREQUAL "")
      if(HUEREG_VERSION_NODES STREQUAL "")
        message(FATAL_ERROR "${HUEREG_EXPORTS_TABLE}: the host call ${name} comes before any version node")
      endif()
      list(GET HUEREG_VERSION_NODES -1 node)
    endif()
    huereg_check_node(${node})
    list(APPEND HUEREG_HOST_CALLS ${name})
    set(HUEREG_HOST_NODE_${name} ${node})
  elseif(line MATCHES "^retired +([A-Za-z_][A-Za-z0-9_]*) +([A-Za-z_][A-Za-z0-9_.]*)$")
    set(name ${CMAKE_MATCH_1})
    huereg_claim_name(${name})
    huereg_check_node(${CMAKE_MATCH_2})
    list(APPEND HUEREG_RETIRED_NAMES ${name})
    set(HUEREG_RETIRED_NODE_${name} ${CMAKE_MATCH_2})
  else()
    message(FATAL_ERROR "${HUEREG_EXPORTS_TABLE}: cannot read the line '${line}'")
  endif()
endforeach()
if(NOT DEFINED HUEREG_DLL_NAME OR NOT DEFINED HUEREG_EXPORT_SLOTS OR HUEREG_EXPORT_NAMES STREQUAL ""
   OR HUEREG_VERSION_NODES STREQUAL "")
  message(FATAL_ERROR "${HUEREG_EXPORTS_TABLE} must give the module, the slots, the exports and a version node")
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
list(SORT HUEREG_EXPORT_NAMES COMPARE STRING)  # the name table is searched by byte order
set(HUEREG_HOST_EXPORTS ${HUEREG_EXPORT_NAMES} ${HUEREG_HOST_CALLS})

list(GET HUEREG_VERSION_NODES 0 node)
set(HUEREG_VERSION_NAMES_${node} ${HUEREG_EXPORT_NAMES})
foreach(name IN LISTS HUEREG_HOST_CALLS)
  list(APPEND HUEREG_VERSION_NAMES_${HUEREG_HOST_NODE_${name}} ${name})
endforeach()
