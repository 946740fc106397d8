# The tool's optional libraries: HUEREG_<NAME> is AUTO (use it when found, the default), ON
# (configuring fails without it) or OFF (never use it).
function(huereg_optional_library name description)
  set(HUEREG_${name} AUTO CACHE STRING "Build ccsd with ${description}: AUTO, ON or OFF")
  set_property(CACHE HUEREG_${name} PROPERTY STRINGS AUTO ON OFF)
  string(TOUPPER "${HUEREG_${name}}" choice)
  if(NOT choice MATCHES "^(AUTO|ON|OFF)$")
    message(FATAL_ERROR "HUEREG_${name} is '${HUEREG_${name}}': give AUTO, ON or OFF")
  endif()
  set(HUEREG_${name}_CHOICE ${choice} PARENT_SCOPE)
endfunction()

# Says what was found for HUEREG_<NAME>, and fails when it was asked for (ON) and is missing.
function(huereg_report_optional_library name found description missing)
  if(found)
    message(STATUS "ccsd: ${description}: found")
  elseif(HUEREG_${name}_CHOICE STREQUAL "ON")
    message(FATAL_ERROR "HUEREG_${name}=ON, but ${missing}")
  elseif(HUEREG_${name}_CHOICE STREQUAL "OFF")
    message(STATUS "ccsd: ${description}: off (HUEREG_${name}=OFF)")
  else()
    message(STATUS "ccsd: ${description}: not found (${missing})")
  endif()
endfunction()
