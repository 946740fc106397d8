# ctest driver (cmake -P): installs the build as a user does (`--prefix DIR`) and as a
# distribution's package stages it (DESTDIR, prefix /usr), then checks each tree: ccsd runs
# from it with its manual page, completion and the license beside it, and pkg-config gives the
# real folders of the prefix installed to; with SESSION_FILES the user unit and the autostart
# file that start `ccsd publish --follow` name the ccsd of that prefix. Arguments (-D):
# BUILD_DIR, WORK_DIR, LIBDIR, PKG_CONFIG, SESSION_FILES.
file(REMOVE_RECURSE ${WORK_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/../support/run_step.cmake)

function(expect_output what expected)
  run_step("${what}" ${ARGN})
  if(NOT step_output STREQUAL expected)
    message(FATAL_ERROR "${what} gave '${step_output}', not '${expected}'")
  endif()
endfunction()

# pkg-config on the tree's huereg.pc alone, with no system root and no prefix guessed from the
# file's place: the folders written in the file. /usr/include is the system's, left out.
# The session files of a tree: where they are, and the ccsd they run, as the unit and the
# autostart file write it (the same but where the path must be quoted: then the fourth
# argument is the autostart file's form).
function(expect_session_files unit autostart ccsd)
  if(NOT SESSION_FILES)
    return()
  endif()
  set(autostart_ccsd "${ccsd}")
  if(ARGC GREATER 3)
    set(autostart_ccsd "${ARGV3}")
  endif()
  file(STRINGS ${unit} exec REGEX "^ExecStart=")
  file(STRINGS ${autostart} autostart_exec REGEX "^Exec=")
  if(NOT exec STREQUAL "ExecStart=${ccsd} publish --follow" OR
     NOT autostart_exec STREQUAL "Exec=${autostart_ccsd} publish --follow")
    message(FATAL_ERROR "the session files run '${exec}' and '${autostart_exec}', not ${ccsd}")
  endif()
endfunction()

function(expect_pkg_config pc_dir query expected)
  expect_output("pkg-config ${query} in ${pc_dir}" "${expected}"
    ${CMAKE_COMMAND} -E env --unset=PKG_CONFIG_PATH --unset=PKG_CONFIG_SYSROOT_DIR
      PKG_CONFIG_LIBDIR=${pc_dir} PKG_CONFIG_SYSTEM_INCLUDE_PATH=/usr/include
      PKG_CONFIG_SYSTEM_LIBRARY_PATH=/usr/lib
      ${PKG_CONFIG} --dont-define-prefix ${query} huereg)
endfunction()

# A user's install: everything under DIR, and ccsd finds the library installed with it.
set(prefix ${WORK_DIR}/prefix)
run_step("install --prefix" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(file bin/ccsd share/man/man1/ccsd.1 share/bash-completion/completions/ccsd
             share/doc/huereg/LICENSE)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the installed tree lacks ${file}")
  endif()
endforeach()
run_step("the installed ccsd" ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${prefix}/bin/ccsd --version)
if(NOT step_output MATCHES "^ccsd [0-9]")
  message(FATAL_ERROR "the installed ccsd --version printed '${step_output}'")
endif()
expect_session_files(${prefix}/lib/systemd/user/ccsd-publish.service
                     ${prefix}/etc/xdg/autostart/ccsd-publish.desktop ${prefix}/bin/ccsd)
# A prefix with a blank, a percent sign and a dollar sign: each file quotes the path its way,
# so that it names that ccsd and starts no expansion.
set(odd_prefix "${WORK_DIR}/odd prefix 100%$HOME")
run_step("install --prefix (odd)" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${odd_prefix})
expect_session_files("${odd_prefix}/lib/systemd/user/ccsd-publish.service"
                     "${odd_prefix}/etc/xdg/autostart/ccsd-publish.desktop"
                     "\"${WORK_DIR}/odd prefix 100%%$HOME/bin/ccsd\""
                     "\"${WORK_DIR}/odd prefix 100%%\\\\$HOME/bin/ccsd\"")
file(REMOVE_RECURSE "${odd_prefix}")
expect_pkg_config(${prefix}/${LIBDIR}/pkgconfig --cflags "-I${prefix}/include")
expect_pkg_config(${prefix}/${LIBDIR}/pkgconfig --libs "-L${prefix}/${LIBDIR} -lhuereg")

# Installs of one build folder at once, each to a prefix of its own (execute_process runs its
# commands side by side, each printing nowhere rather than into the next one's input): each
# tree gets its own session files and huereg.pc, whole.
set(side_by_side "")
foreach(n RANGE 1 8)
  list(APPEND side_by_side COMMAND sh -c "exec \"$@\" >/dev/null" sh
       ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/at-once-${n})
endforeach()
execute_process(${side_by_side} RESULTS_VARIABLE statuses OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT statuses MATCHES "^0(;0)*$")
  message(FATAL_ERROR "installs side by side gave ${statuses}:\n${errors}")
endif()
foreach(n RANGE 1 8)
  set(tree ${WORK_DIR}/at-once-${n})
  expect_session_files(${tree}/lib/systemd/user/ccsd-publish.service
                       ${tree}/etc/xdg/autostart/ccsd-publish.desktop ${tree}/bin/ccsd)
  expect_pkg_config(${tree}/${LIBDIR}/pkgconfig --variable=prefix "${tree}")
  file(REMOVE_RECURSE ${tree})
endforeach()

# A package's staged install for /usr: the file names /usr, so pkg-config leaves out the
# system's include folder as it does for every other package.
set(stage ${WORK_DIR}/stage)
run_step("staged install" ${CMAKE_COMMAND} -E env DESTDIR=${stage}
         ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr)
set(staged_pc_dir ${stage}/usr/${LIBDIR}/pkgconfig)
expect_session_files(${stage}/usr/lib/systemd/user/ccsd-publish.service
                     ${stage}/etc/xdg/autostart/ccsd-publish.desktop /usr/bin/ccsd)
expect_pkg_config(${staged_pc_dir} --variable=prefix "/usr")
expect_pkg_config(${staged_pc_dir} --variable=includedir "/usr/include")
expect_pkg_config(${staged_pc_dir} --cflags "")
