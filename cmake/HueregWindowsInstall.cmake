# What `cmake --install` puts in place for Windows: HUEREG32.dll and ccsd.exe in bin, the
# import libraries (GNU and, unless turned off, MSVC) and the .def file in lib, huereg.h, and
# a CMake package that gives huereg::huereg, the DLL through its import library, to a mingw
# or MSVC project's find_package(huereg). Its version file takes the pointer size into account, so
# a 64-bit project does not find a 32-bit tree, nor the other way round.
#
# The 32-bit and the 64-bit tree go into one prefix side by side: everything that differs by
# architecture lies in a folder named after it (HUEREG_WINDOWS_ARCH, x86 or x64), and what
# both hold (the header, the license) is the same file:
#   bin/<arch>/HUEREG32.dll, bin/<arch>/ccsd.exe
#   lib/<arch>/libHUEREG32.dll.a, lib/<arch>/HUEREG32.lib, lib/<arch>/HUEREG32.def
#   lib/cmake/huereg-<arch>/huereg-config.cmake and huereg-config-version.cmake
#   include/huereg.h, share/doc/huereg/LICENSE
# find_package(huereg) looks in every lib/cmake/huereg* folder and takes the first whose
# version file accepts the project's pointer size.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(HUEREG_WINDOWS_ARCH x64)
else()
  set(HUEREG_WINDOWS_ARCH x86)
endif()
set(HUEREG_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR}/${HUEREG_WINDOWS_ARCH})
set(HUEREG_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/${HUEREG_WINDOWS_ARCH})

install(TARGETS huereg32 RUNTIME DESTINATION ${HUEREG_INSTALL_BINDIR})
# ccsd.exe, defined later in tools/, goes beside it (HUEREG_INSTALL_BINDIR) and takes the
# exports from it.
install(FILES ${HUEREG_IMPORT_LIBRARY} ${CMAKE_BINARY_DIR}/generated/HUEREG32.def
        DESTINATION ${HUEREG_INSTALL_LIBDIR})
if(HUEREG_MSVC_IMPORT_LIBRARY)  # HUEREG32.lib, for MSVC's linker, beside the GNU one
  install(FILES ${HUEREG_MSVC_IMPORT_LIBRARY_FILE} DESTINATION ${HUEREG_INSTALL_LIBDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/include/huereg.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(HUEREG_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/huereg-${HUEREG_WINDOWS_ARCH})
set(HUEREG_INSTALLED_DLL ${HUEREG_INSTALL_BINDIR}/${HUEREG_DLL_NAME})
set(HUEREG_INSTALLED_IMPORT_LIBRARY ${HUEREG_INSTALL_LIBDIR}/${HUEREG_IMPORT_LIBRARY_NAME})
configure_package_config_file(cmake/huereg-config-windows.cmake.in
  ${CMAKE_BINARY_DIR}/generated/huereg-config.cmake INSTALL_DESTINATION ${HUEREG_CMAKE_DIR}
  PATH_VARS HUEREG_INSTALLED_DLL HUEREG_INSTALLED_IMPORT_LIBRARY CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/generated/huereg-config-version.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/generated/huereg-config.cmake
              ${CMAKE_BINARY_DIR}/generated/huereg-config-version.cmake
        DESTINATION ${HUEREG_CMAKE_DIR})
