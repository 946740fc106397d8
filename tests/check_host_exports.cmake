# ctest driver (cmake -P): libhuereg.so exports its public interface and nothing else, each
# symbol under its version node, and keeps its retired names as versioned names only, which a
# new link cannot bind to; libhuereg.a defines the same public names globally and nothing
# else. Neither holds the test suites' fault-injection hooks, not even as local symbols,
# which the suites' own library (TEST_ARCHIVE) does. Arguments (-D): LIBRARY, ARCHIVE,
# TEST_ARCHIVE, NM, READELF, and as CMake read them from src/runtime/exports.table,
# separated by commas: NODES (the version nodes), EXPORTS (the exports and the host's own
# calls, each NAME@@NODE) and RETIRED (each NAME@NODE).
cmake_minimum_required(VERSION 3.25)
foreach(list NODES EXPORTS RETIRED)
  string(REPLACE "," ";" ${list} "${${list}}")
endforeach()
if(NODES STREQUAL "" OR EXPORTS STREQUAL "")
  message(FATAL_ERROR "no version nodes or public interface given (NODES, EXPORTS)")
endif()

# The last word of each line of `nm ARGN FILE`: "address type name", with the version as
# name@@NODE or name@NODE in a shared library's dynamic symbols.
function(defined_symbols file)
  execute_process(COMMAND ${NM} ${ARGN} ${file} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${file}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(symbols "")
  foreach(line IN LISTS lines)
    # An archive's listing also has its members' names ("huereg_public.o:") and blank lines;
    # llvm-nm gives a bitcode object's symbols dashes for an address.
    if(line MATCHES "^[-0-9a-f]* *[A-Za-z] ")
      string(REGEX MATCH "[^ ]+$" symbol "${line}")
      list(APPEND symbols ${symbol})
    endif()
  endforeach()
  set(symbols ${symbols} PARENT_SCOPE)
endfunction()

# `what` defines exactly the symbols `expected`.
function(expect_exactly what found expected)
  foreach(symbol IN LISTS found)
    if(NOT symbol IN_LIST expected)
      message(FATAL_ERROR "${what} defines ${symbol}, which is no part of the public interface as listed")
    endif()
  endforeach()
  foreach(symbol IN LISTS expected)
    if(NOT symbol IN_LIST found)
      message(FATAL_ERROR "${what} does not define ${symbol}")
    endif()
  endforeach()
  list(LENGTH found count)
  message(STATUS "${what}: the ${count} symbols listed, and no other: ${found}")
endfunction()

# The version nodes, in the library's version definitions, in the table's order right after
# the library's own entry: the first node has version index 2, which ld.so's binding of
# unversioned references depends on.
execute_process(COMMAND ${READELF} -V ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${READELF} could not read ${LIBRARY}")
endif()
string(REGEX MATCHALL "Index: [0-9]+ +Cnt: [0-9]+ +Name: [^\n]+" definitions "${listing}")
set(defined_nodes "")
foreach(definition IN LISTS definitions)
  string(REGEX REPLACE "^Index: ([0-9]+) .*Name: ([^ ]+).*$" "\\1 \\2" entry "${definition}")
  list(APPEND defined_nodes "${entry}")
endforeach()
list(POP_FRONT defined_nodes own_entry)  # index 1: the library's soname
set(expected_nodes "")
set(index 2)
foreach(node IN LISTS NODES)
  list(APPEND expected_nodes "${index} ${node}")
  math(EXPR index "${index} + 1")
endforeach()
if(NOT defined_nodes STREQUAL expected_nodes)
  message(FATAL_ERROR "libhuereg.so defines the version nodes '${defined_nodes}', not '${expected_nodes}'")
endif()

# GNU ld also makes each version node a dynamic symbol of its own name (which llvm-nm gives
# as NODE@@NODE); lld makes none.
defined_symbols(${LIBRARY} -D --defined-only)
foreach(node IN LISTS NODES)
  list(TRANSFORM symbols REPLACE "^${node}@@${node}$" "${node}")
endforeach()
set(versioned "")
foreach(symbol IN LISTS symbols)
  if(NOT symbol IN_LIST NODES)
    list(APPEND versioned ${symbol})
  endif()
endforeach()
expect_exactly("libhuereg.so" "${versioned}" "${EXPORTS};${RETIRED}")

defined_symbols(${ARCHIVE} -g --defined-only)
string(REGEX REPLACE "@@[^;]*" "" public_names "${EXPORTS}")
expect_exactly("libhuereg.a" "${symbols}" "${public_names}")

# The hooks and the check that every faultable host call makes, by the names that their
# symbols hold (hostCallFails is C++, mangled around its name): in the suites' library, and
# in neither of the shipped ones among all of their symbols, local ones included.
set(hooks hostFailCall hostResetFaults hostCallCount hostCallFails)
function(hooks_defined file)
  defined_symbols(${file} --defined-only)
  set(found "")
  foreach(hook IN LISTS hooks)
    foreach(symbol IN LISTS symbols)
      string(FIND "${symbol}" "${hook}" at)
      if(NOT at EQUAL -1)
        list(APPEND found ${hook})
        break()
      endif()
    endforeach()
  endforeach()
  set(hooks_found ${found} PARENT_SCOPE)
endfunction()
hooks_defined(${TEST_ARCHIVE})
if(NOT hooks_found STREQUAL hooks)
  message(FATAL_ERROR "the test suites' library ${TEST_ARCHIVE} defines only '${hooks_found}' of the hooks '${hooks}'")
endif()
foreach(file ${LIBRARY} ${ARCHIVE})
  hooks_defined(${file})
  if(hooks_found)
    message(FATAL_ERROR "${file} holds the fault-injection hooks ${hooks_found}")
  endif()
endforeach()
message(STATUS "libhuereg.so and libhuereg.a hold none of the fault-injection hooks: ${hooks}")
