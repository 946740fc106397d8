# What `cmake --install` puts in place for Windows: HUEREG32.dll and ccsd.exe in bin, the
# import libraries (GNU and, unless turned off, MSVC) and the .def file in lib, huereg.h, and
# a CMake package that gives huereg::huereg, the DLL through its import library, to a mingw
# or MSVC project's find_package(huereg). Its version file takes the pointer size into account, so
# a 64-bit project does not find a 32-bit tree, nor the other way round.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS huereg32 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# ccsd is defined later, in tools/; it takes the exports from the DLL beside it.
install(PROGRAMS $<TARGET_FILE:ccsd> DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${HUEREG_IMPORT_LIBRARY} ${CMAKE_BINARY_DIR}/generated/HUEREG32.def
        DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(HUEREG_MSVC_IMPORT_LIBRARY)  # HUEREG32.lib, for MSVC's linker, beside the GNU one
  install(FILES ${HUEREG_MSVC_IMPORT_LIBRARY_FILE} DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/include/huereg.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(HUEREG_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/huereg)
set(HUEREG_INSTALLED_DLL ${CMAKE_INSTALL_BINDIR}/${HUEREG_DLL_NAME})
set(HUEREG_INSTALLED_IMPORT_LIBRARY ${CMAKE_INSTALL_LIBDIR}/${HUEREG_IMPORT_LIBRARY_NAME})
configure_package_config_file(cmake/huereg-config-windows.cmake.in
  ${CMAKE_BINARY_DIR}/generated/huereg-config.cmake INSTALL_DESTINATION ${HUEREG_CMAKE_DIR}
  PATH_VARS HUEREG_INSTALLED_DLL HUEREG_INSTALLED_IMPORT_LIBRARY CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/generated/huereg-config-version.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/generated/huereg-config.cmake
              ${CMAKE_BINARY_DIR}/generated/huereg-config-version.cmake
        DESTINATION ${HUEREG_CMAKE_DIR})
