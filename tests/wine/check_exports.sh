#!/bin/sh
# Checks the DLL's export directory and imports, as objdump reads them, against the export
# table (src/runtime/exports.table: the module name, the slots, and ORDINAL NAME BYTES lines;
# its node, host and retired lines are the host library's version nodes, calls of its own
# and former names, which the DLL has none of). The table
# is read here, not taken from CMake's reading of it, which made the directory: a fault of
# that reading would be in both.
#   check_exports.sh OBJDUMP DLL TABLE CONVENTION
# CONVENTION is stdcall (i686: the function is _NAME@BYTES and removes its BYTES of
# arguments) or plain (x86-64: the function is NAME).
set -eu
objdump=$1 dll=$2 table=$3 convention=$4
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

module="" slots="" exports=""
while read -r first second third rest; do
  case $first in
    '' | '#'*) ;;
    module) module=$second ;;
    slots) slots=$second ;;
    node | host | retired) ;;
    *) exports="$exports $first:$second:$third" ;;
  esac
done <"$table"
if [ -z "$module" ] || [ -z "$slots" ] || [ -z "$exports" ]; then
  echo "FAIL: $table gives no module, slots or exports"
  exit 1
fi
# shellcheck disable=SC2086 # one argument an export
set -- $exports

headers=$("$objdump" -p "$dll")
code=$("$objdump" -d "$dll")
image_base=$((0x$(printf '%s\n' "$headers" | sed -n 's/^ImageBase[[:space:]]*\([0-9a-f]*\)$/\1/p')))
field() { printf '%s\n' "$headers" | sed -n "s/^$1[[:space:]]*//p" | head -n 1; }

named=$(printf '%s\n' "$headers" | sed -n 's/^Name[[:space:]].* \([^ ]*\)$/\1/p' | head -n 1)
[ "$named" = "$module" ] || fail "module name is ${named:-missing}, not $module"
[ "$(field 'Ordinal Base')" = 1 ] || fail "ordinal base $(field 'Ordinal Base'), not 1"
eat=$(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*Export Address Table[[:space:]]*\([0-9a-f]*\)$/\1/p' | head -n 1)
[ "$((0x$eat))" = "$slots" ] || fail "$((0x$eat)) export address slots, not $slots"

# Every slot that holds a function, as "ordinal", and the names with their ordinals.
filled=$(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*\[ *[0-9]*\] +base\[ *\([0-9]*\)\] [0-9a-f]* Export RVA$/\1/p' | sort -n | tr '\n' ' ')
names=$(printf '%s\n' "$headers" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *\([0-9]*\)\] \(.*\)$/\1:\2/p')

expected_filled="" expected_names=""
for entry in "$@"; do
  ordinal=${entry%%:*} rest=${entry#*:}
  name=${rest%%:*} bytes=${rest#*:}
  expected_filled="$expected_filled$ordinal "
  expected_names="$expected_names$((ordinal - 1)):$name
"
  symbol=$name
  [ "$convention" = stdcall ] && symbol=_$name@$bytes
  body=$(printf '%s\n' "$code" | sed -n "/<$symbol>:/,/^$/p")
  if [ -z "$body" ]; then
    fail "$name: no function $symbol"
    continue
  fi
  # The slot of the ordinal holds that function's address.
  address=$((0x$(printf '%s\n' "$body" | sed -n "s/^\([0-9a-f]*\) <.*>:$/\1/p")))
  slot=$(printf '%s\n' "$headers" | sed -n "s/^[[:space:]]*\[ *[0-9]*\] +base\[ *$ordinal\] \([0-9a-f]*\) Export RVA$/\1/p")
  [ -n "$slot" ] && [ "$((image_base + 0x$slot))" = "$address" ] ||
    fail "slot $ordinal holds ${slot:-nothing}, not $symbol at $(printf '%x' "$((address - image_base))")"
  # stdcall: the callee removes its arguments, so the function returns with "ret $bytes".
  if [ "$convention" = stdcall ]; then
    printf '%s\n' "$body" | grep -Eq "ret +\\\$0x$(printf '%x' "$bytes")\$" || fail "$name does not return with ret \$$bytes"
  fi
done
expected_filled=$(printf '%s' "$expected_filled" | tr ' ' '\n' | sort -n | tr '\n' ' ')
[ "$filled" = "$expected_filled" ] || fail "slots holding a function: '$filled', expected '$expected_filled'"
sorted_names=$(printf '%s' "$expected_names" | LC_ALL=C sort -t: -k2)
[ "$names" = "$sorted_names" ] || fail "name table:
$names
expected (in byte order):
$sorted_names"

imports=$(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort | tr '\n' ' ')
for dll_name in $imports; do
  case $dll_name in
    KERNEL32.dll | USER32.dll | msvcrt.dll) ;;
    *) fail "imports $dll_name" ;;
  esac
done

[ "$failures" = 0 ] && echo "export table as expected: $module, base 1, $slots slots, $convention names $*; imports $imports"
exit "$failures"
