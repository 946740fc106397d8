# The files that start `ccsd publish --follow` with a graphical session: a systemd user unit
# (ccsd-publish.service, under lib/systemd/user) and an XDG autostart file (under
# etc/xdg/autostart, /etc for the prefix /usr) for sessions without systemd; systemd's own
# autostart reading skips that file, so that the unit alone runs there. Both name ccsd by
# the prefix installed to, which `cmake --install --prefix` may set, so they are made at
# install time.
set(session_sources ${CMAKE_CURRENT_SOURCE_DIR})
set(session_staging ${CMAKE_CURRENT_BINARY_DIR}/session-files)
install(CODE "
  include(${CMAKE_CURRENT_LIST_DIR}/HueregSessionQuoting.cmake)
  huereg_quote_session_program(\"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/ccsd\"
                               CCSD_UNIT_PROGRAM CCSD_DESKTOP_PROGRAM)
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(autostart_dir /etc/xdg/autostart)
  else()
    set(autostart_dir \"\${CMAKE_INSTALL_PREFIX}/etc/xdg/autostart\")
  endif()
  # A folder of this install's own, as for huereg.pc: installs from one build folder at
  # once (to two prefixes) neither take each other's files nor lose them half-way.
  string(RANDOM LENGTH 12 session_tag)
  set(session_folder \"${session_staging}/install-\${session_tag}\")
  configure_file(${session_sources}/ccsd-publish.service.in \${session_folder}/ccsd-publish.service @ONLY)
  configure_file(${session_sources}/ccsd-publish.desktop.in \${session_folder}/ccsd-publish.desktop @ONLY)
  file(INSTALL \${session_folder}/ccsd-publish.service
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/user\")
  file(INSTALL \${session_folder}/ccsd-publish.desktop DESTINATION \"\${autostart_dir}\")
  file(REMOVE_RECURSE \${session_folder})
")
