# HUEREG32.lib: the import library that MSVC's linker (link.exe, lld-link) takes, beside the
# GNU one, made from the same module-definition file with LLVM's llvm-dlltool.
#
# An MSVC-ABI caller of a stdcall function on i686 refers to _name@bytes and, when it is
# declared dllimport, to __imp__name@bytes. The .def writes those names as name@bytes, as
# GNU dlltool reads them (it adds the underscore); -k then makes each import resolve to the
# DLL's plain export name. llvm-dlltool reads the .def the same way; MSVC-style /def readers
# take name@bytes for a name decorated already and give __imp_name@bytes, which no MSVC
# caller asks for, so the library is made here and installed ready to link.
#
#   HUEREG_MSVC_IMPORT_LIBRARY       option, ON by default: make and install HUEREG32.lib
#   HUEREG_LLVM_DLLTOOL              the llvm-dlltool found
#   huereg_msvc_import_library(OUTPUT DEF DLL)
#                                    a custom command that makes the import library OUTPUT for
#                                    the module DLL from DEF, for this build's architecture
#   HUEREG_MSVC_IMPORT_LIBRARY_NAME  HUEREG32.lib (the installed package looks for it by name)
#   HUEREG_MSVC_IMPORT_LIBRARY_FILE  HUEREG32.lib in the build's lib folder
option(HUEREG_MSVC_IMPORT_LIBRARY
       "Make and install HUEREG32.lib, the import library for MSVC's linker (needs llvm-dlltool)" ON)
if(NOT HUEREG_MSVC_IMPORT_LIBRARY)
  return()
endif()

find_program(HUEREG_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14
             DOC "LLVM's dlltool, which makes HUEREG32.lib")
if(NOT HUEREG_LLVM_DLLTOOL)
  message(FATAL_ERROR "llvm-dlltool (Debian's llvm package) is not found: it makes HUEREG32.lib, "
          "the import library for MSVC. Install it, give -DHUEREG_LLVM_DLLTOOL=PATH, or build "
          "without that library with -DHUEREG_MSVC_IMPORT_LIBRARY=OFF")
endif()

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  # -k: programs call _name@bytes; the DLL exports name.
  set(HUEREG_LLVM_DLLTOOL_OPTIONS -m i386 -k)
else()
  set(HUEREG_LLVM_DLLTOOL_OPTIONS -m i386:x86-64)
endif()

# llvm-dlltool runs in the output's folder with relative names, as the GNU step does, so that
# the library holds no path of the build machine; it writes no time stamps.
function(huereg_msvc_import_library output def dll)
  get_filename_component(folder ${output} DIRECTORY)
  get_filename_component(name ${output} NAME)
  file(RELATIVE_PATH relative_def ${folder} ${def})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${HUEREG_LLVM_DLLTOOL} ${HUEREG_LLVM_DLLTOOL_OPTIONS} -d ${relative_def} -D ${dll}
            -l ${name}
    WORKING_DIRECTORY ${folder}
    DEPENDS ${def}
    COMMENT "MSVC import library for ${dll}"
    VERBATIM)
endfunction()

set(HUEREG_MSVC_IMPORT_LIBRARY_NAME ${dll_base_name}.lib)
set(HUEREG_MSVC_IMPORT_LIBRARY_FILE ${CMAKE_BINARY_DIR}/lib/${HUEREG_MSVC_IMPORT_LIBRARY_NAME})
huereg_msvc_import_library(${HUEREG_MSVC_IMPORT_LIBRARY_FILE}
                           ${CMAKE_BINARY_DIR}/generated/HUEREG32.def ${HUEREG_DLL_NAME})
add_custom_target(huereg_msvc_import ALL DEPENDS ${HUEREG_MSVC_IMPORT_LIBRARY_FILE})
