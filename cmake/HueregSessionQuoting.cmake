# The ccsd program's path as the command of a systemd unit's ExecStart= and of a desktop
# entry's Exec=, for any prefix. A path of letters, digits and / . _ + - goes as it is; any
# other is quoted as each format has it, so that a prefix with a blank, %, $, a quote or a
# backslash names that very file and nothing else.
#   huereg_quote_session_program(path unit_out desktop_out)
function(huereg_quote_session_program path unit_out desktop_out)
  if(path MATCHES "^[A-Za-z0-9/._+-]+$")
    set(${unit_out} "${path}" PARENT_SCOPE)
    set(${desktop_out} "${path}" PARENT_SCOPE)
    return()
  endif()
  # systemd: a double-quoted word, with a backslash before a backslash or a quote; % starts
  # a specifier, so it is doubled ($ is left: the program's path takes no variables).
  string(REPLACE "\\" "\\\\" unit "${path}")
  string(REPLACE "\"" "\\\"" unit "${unit}")
  string(REPLACE "%" "%%" unit "${unit}")
  # Desktop entries: a double-quoted argument, with a backslash before each of \ " ` $; the
  # value's own escapes are read first, so every backslash is then doubled; % starts a field
  # code, so it is doubled.
  string(REPLACE "\\" "\\\\" desktop "${path}")
  string(REPLACE "\"" "\\\"" desktop "${desktop}")
  string(REPLACE "`" "\\`" desktop "${desktop}")
  string(REPLACE "$" "\\$" desktop "${desktop}")
  string(REPLACE "\\" "\\\\" desktop "${desktop}")
  string(REPLACE "%" "%%" desktop "${desktop}")
  set(${unit_out} "\"${unit}\"" PARENT_SCOPE)
  set(${desktop_out} "\"${desktop}\"" PARENT_SCOPE)
endfunction()
