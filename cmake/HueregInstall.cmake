# What `cmake --install` puts in place on the host: the public headers, libhuereg.so with its
# soname, the self-contained static library, a CMake package (huereg::huereg, the shared
# library, and huereg::huereg_static, libhuereg.a) and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The include folder for programs that use the installed tree.
foreach(target huereg huereg_public_static)
  target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endforeach()

install(TARGETS huereg huereg_public_static EXPORT huereg-targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# `cmake --install --strip` strips only shared libraries and programs; libhuereg.a loses its
# debugging information too (its symbols stay: a program links them).
install(CODE "
  set(huereg_archive [==[${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:huereg_public_static>]==])
  set(huereg_strip [==[${CMAKE_STRIP}]==])
")
install(CODE [==[
  if(CMAKE_INSTALL_DO_STRIP AND huereg_strip)
    if(NOT IS_ABSOLUTE "${huereg_archive}")
      set(huereg_archive "${CMAKE_INSTALL_PREFIX}/${huereg_archive}")
    endif()
    execute_process(COMMAND "${huereg_strip}" --strip-debug -D "$ENV{DESTDIR}${huereg_archive}"
                    RESULT_VARIABLE huereg_stripped)
    if(NOT huereg_stripped EQUAL 0)
      message(FATAL_ERROR "${huereg_strip} could not strip ${huereg_archive}")
    endif()
  endif()
]==])
# Only the public interface: huereg.h and the base types it includes on the host.
install(FILES include/huereg.h include/huereg_host.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(HUEREG_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/huereg)
install(EXPORT huereg-targets NAMESPACE huereg:: DESTINATION ${HUEREG_CMAKE_DIR})
configure_package_config_file(cmake/huereg-config.cmake.in
  ${CMAKE_BINARY_DIR}/generated/huereg-config.cmake INSTALL_DESTINATION ${HUEREG_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/generated/huereg-config-version.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/generated/huereg-config.cmake
              ${CMAKE_BINARY_DIR}/generated/huereg-config-version.cmake
        DESTINATION ${HUEREG_CMAKE_DIR})

# huereg.pc names the prefix the tree goes to, which `cmake --install --prefix` may choose after
# configuring, so it is written at install time. The prefix is written out, not found from the
# file's place: pkg-config then leaves out the system's own include and library folders as it
# does for every other package (a tree moved later: `pkg-config --define-prefix`).
install(CODE "
  set(huereg_pc_template [==[${PROJECT_SOURCE_DIR}/cmake/huereg.pc.in]==])
  set(huereg_pc_work [==[${CMAKE_BINARY_DIR}/generated]==])
  set(huereg_pc_version [==[${PROJECT_VERSION}]==])
  set(huereg_pc_install_libdir [==[${CMAKE_INSTALL_LIBDIR}]==])
  set(huereg_pc_install_includedir [==[${CMAKE_INSTALL_INCLUDEDIR}]==])
")
install(CODE [==[
  get_filename_component(huereg_pc_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
  foreach(huereg_pc_dir libdir includedir)  # relative to the prefix unless given absolute
    set(huereg_pc_${huereg_pc_dir} "${huereg_pc_install_${huereg_pc_dir}}")
    if(NOT IS_ABSOLUTE "${huereg_pc_${huereg_pc_dir}}")
      set(huereg_pc_${huereg_pc_dir} "\${prefix}/${huereg_pc_${huereg_pc_dir}}")
    endif()
  endforeach()
  string(REPLACE "\${prefix}" "${huereg_pc_prefix}" huereg_pc_destination "${huereg_pc_libdir}/pkgconfig")
  # A name of this install's own, so that installs from one build folder cannot meet.
  string(RANDOM LENGTH 12 huereg_pc_tag)
  set(huereg_pc_file "${huereg_pc_work}/huereg-${huereg_pc_tag}.pc")
  configure_file("${huereg_pc_template}" "${huereg_pc_file}" @ONLY)
  file(INSTALL "${huereg_pc_file}" DESTINATION "${huereg_pc_destination}" TYPE FILE RENAME huereg.pc)
  file(REMOVE "${huereg_pc_file}")
]==])
