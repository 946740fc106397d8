# What `cmake --install` puts in place on the host: the public headers, libhuereg.so with its
# soname, a self-contained static library, a CMake package (huereg::huereg, the shared library,
# and huereg::huereg_static) and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The installed static library holds the host layer and the attach step too, so that programs
# need nothing else. It is a target of its own: the build's libhuereg.a, which tests link
# together with huereg_platform, stays as it is.
add_library(huereg_archive STATIC
  $<TARGET_OBJECTS:huereg_objects> $<TARGET_OBJECTS:huereg_platform_objects> src/runtime/host_entry.cpp)
target_include_directories(huereg_archive PRIVATE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src)
set_target_properties(huereg_archive PROPERTIES
  OUTPUT_NAME huereg EXPORT_NAME huereg_static POSITION_INDEPENDENT_CODE ON
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/installed)
# C programs link it too: name the C++ run-time and the math library it uses.
target_link_libraries(huereg_archive PUBLIC Threads::Threads INTERFACE stdc++ m)
# The constructor that runs the attach step sits in an object nothing calls: name it.
target_link_options(huereg_archive INTERFACE "LINKER:--undefined=huereg_host_entry_anchor")

set_target_properties(huereg_shared PROPERTIES EXPORT_NAME huereg)
foreach(target huereg_shared huereg_archive)
  target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endforeach()

install(TARGETS huereg_shared huereg_archive EXPORT huereg-targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# Only the public interface: huereg.h and the base types it includes on the host.
install(FILES include/huereg.h include/huereg_host.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(HUEREG_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/huereg)
install(EXPORT huereg-targets NAMESPACE huereg:: DESTINATION ${HUEREG_CMAKE_DIR})
configure_package_config_file(cmake/huereg-config.cmake.in
  ${CMAKE_BINARY_DIR}/generated/huereg-config.cmake INSTALL_DESTINATION ${HUEREG_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/generated/huereg-config-version.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/generated/huereg-config.cmake
              ${CMAKE_BINARY_DIR}/generated/huereg-config-version.cmake
        DESTINATION ${HUEREG_CMAKE_DIR})

file(RELATIVE_PATH HUEREG_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" HUEREG_PC_TO_PREFIX "${HUEREG_PC_TO_PREFIX}")
configure_file(cmake/huereg.pc.in ${CMAKE_BINARY_DIR}/generated/huereg.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/generated/huereg.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
