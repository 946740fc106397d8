#!/bin/sh
# The Windows installer in a fresh 64-bit Wine prefix of the test's own, run silently (/S) as
# an administrator's script would:
#   1. an install on a clean machine: the DLLs in System32 and SysWOW64, ccsd.exe and the
#      developer files in the program folder, the list of installed programs, the folder on
#      the system PATH once (a second install adds it no second time); a 32-bit and a 64-bit
#      program that load HUEREG32.dll by name share one store; `cmd /c ccsd show` runs from
#      the PATH; a mingw project of each architecture builds against the developer files
#      and runs on the system DLL; the uninstaller removes all of it and leaves the store;
#   2. an install over a newer 32-bit DLL (it stays), an older 64-bit one in use and a running
#      ccsd.exe (both replaced at the restart, which `wineboot -r` is), with a system PATH too
#      long for the installer's strings (it is left exactly as it was); the uninstaller leaves
#      the newer DLL, the PATH and a file of the user's in the program folder;
#   3. an install into a folder given with /D= over a system PATH of type REG_SZ: a second
#      install without /D= goes to the same folder, a third with another /D= moves it there,
#      and the PATH keeps its type and its %SystemRoot% unexpanded; the uninstaller takes out
#      only its entry, and leaves a newer 32-bit DLL that another setup put over the one it
#      placed;
#   4. an install on 32-bit Windows (a 32-bit prefix): the 32-bit DLL in System32 and the
#      32-bit ccsd.exe, which a 32-bit program and the PATH find; the uninstaller removes them.
# installer_test.sh SETUP WIN32_BUILD WIN64_BUILD STAGING WORK
#   STAGING is the tree the installer was made from (installer/build-installer.sh).
set -u
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
absolute() { (cd "$(dirname "$1")" && echo "$(pwd)/$(basename "$1")"); }
setup=$(absolute "$1")
win32=$(absolute "$2")
win64=$(absolute "$3")
staging=$(absolute "$4")
mkdir -p "$5"
work=$(absolute "$5")

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# Every Wine call is bounded; the prefixes' servers are stopped at the end, pass or fail.
stop_wine() {
  for prefix in "$work"/prefix*; do
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1
    WINEPREFIX=$prefix timeout 60 wineserver -w >/dev/null 2>&1
  done
}
trap stop_wine EXIT
wine_run() { timeout 120 wine "$@" </dev/null; }
wait_for_wine() { timeout 120 wineserver -w; }

passed=0
failed=0
check() {
  what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "installer_test: FAILED: $what" >&2
  fi
}
same_file() { cmp -s "$1" "$2"; }
absent() { [ ! -e "$1" ]; }
equal() { [ "$1" = "$2" ]; }
contains() { case "$1" in *"$2"*) return 0 ;; esac; return 1; }

uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\HUEREG32'
environment_key='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
# A registry value as the 64-bit view holds it, or nothing (status 1) when there is none.
reg_value() {
  wine_run reg query "$1" /v "$2" /reg:64 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$2 *REG_[A-Z_]* *//p" | grep .
}
absent_key() { ! wine_run reg query "$uninstall_key" /reg:64 >/dev/null 2>&1; }
set_system_path() {
  wine_run reg add "$environment_key" /v Path /t REG_EXPAND_SZ /d "$1" /f /reg:64 >/dev/null 2>&1
}

# A fresh prefix (WINEARCH win64 or win32) at $work/NAME, with the null graphics driver so that
# top-level windows exist without a display, and the clients in a folder without a
# HUEREG32.dll, so that each finds the system one.
make_prefix() {
  export WINEARCH=$1 WINEPREFIX="$work/$2"
  mkdir -p "$WINEPREFIX"
  timeout 120 wineboot -i >/dev/null 2>&1 </dev/null
  if ! wine_run reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1; then
    echo "installer_test: Wine did not come up in $WINEPREFIX" >&2
    exit 1
  fi
  drive=$WINEPREFIX/drive_c
  system32=$drive/windows/system32
  syswow64=$drive/windows/syswow64
  program=$drive/Program\ Files/HUEREG32
  mkdir -p "$drive/clients"
  cp "$win32/bin/system_dll_client.exe" "$drive/clients/client32.exe"
  [ "$1" = win64 ] && cp "$win64/bin/system_dll_client.exe" "$drive/clients/client64.exe"
}
program_windows='C:\Program Files\HUEREG32'

rm -rf "$work"
mkdir -p "$work"
make_prefix win64 prefix

# The setup's version resource holds the project's version and LICENSE's copyright line, as
# the DLL's does (its UTF-16 strings, each name followed by its value).
resource_strings=$(strings -el "$setup" | tr '\n' '|')
copyright=$(sed -n '/^Copyright /{p;q}' "$source_dir/LICENSE")
check "the setup's LegalCopyright is LICENSE's line" contains "$resource_strings" "|LegalCopyright|$copyright|"
check "the setup's ProductVersion is the project's" contains "$resource_strings" "|ProductVersion|0.1.0|"

# The files the installer places, each beside the staging tree's file it comes from.
placed_files() {
  printf '%s\n' "$system32/HUEREG32.dll|bin/x64/HUEREG32.dll" \
    "$syswow64/HUEREG32.dll|bin/x86/HUEREG32.dll" "$program/ccsd.exe|bin/x64/ccsd.exe" \
    "$program/LICENSE.txt|share/doc/huereg/LICENSE" "$program/include/huereg.h|include/huereg.h"
  for arch in x86 x64; do
    for file in lib/$arch/libHUEREG32.dll.a lib/$arch/HUEREG32.def \
                lib/cmake/huereg-$arch/huereg-config.cmake \
                lib/cmake/huereg-$arch/huereg-config-version.cmake; do
      echo "$program/$file|$file"
    done
    [ -f "$staging/lib/$arch/HUEREG32.lib" ] && echo "$program/lib/$arch/HUEREG32.lib|lib/$arch/HUEREG32.lib"
  done
}

install_silently() {
  wine_run "$setup" /S
}
uninstall_silently() {
  # The uninstaller copies itself to a temporary folder and runs from there: the prefix's
  # server ends when that copy has.
  wine_run "$program_windows\\uninstall.exe" /S && wait_for_wine
}

# 1. A clean machine.
path_before=$(reg_value "$environment_key" Path)
check "the silent install succeeds" install_silently
placed_files | while IFS='|' read -r placed source; do
  same_file "$placed" "$staging/$source" || echo "$placed"
done >"$work/missing"
check "every file is in place: $(cat "$work/missing")" equal "$(cat "$work/missing")" ""
check "the uninstaller is in place" test -f "$program/uninstall.exe"
for entry in "DisplayName=HUEREG32 0.1.0" "DisplayVersion=0.1.0" "Publisher=The HUEREG32 authors" \
             "UninstallString=\"$program_windows\\uninstall.exe\"" \
             "QuietUninstallString=\"$program_windows\\uninstall.exe\" /S" \
             "InstallLocation=$program_windows" "NoModify=0x1" "NoRepair=0x1"; do
  name=${entry%%=*}
  check "the uninstall key's $name" equal "$(reg_value "$uninstall_key" "$name")" "${entry#*=}"
done
# EstimatedSize counts the program folder and the two DLLs, in KiB.
bytes=$(cat "$system32/HUEREG32.dll" "$syswow64/HUEREG32.dll" | wc -c)
bytes=$((bytes + $(find "$program" -type f -exec cat {} + | wc -c)))
size=$(printf '%d' "$(reg_value "$uninstall_key" EstimatedSize)")
check "the uninstall key's EstimatedSize ($size KiB) counts the $bytes bytes placed" \
  equal "$size" "$((bytes / 1024))"
check "the program folder is added to the system PATH" \
  equal "$(reg_value "$environment_key" Path)" "$path_before;$program_windows"
check "a second install succeeds" install_silently
check "the second install adds no second PATH entry" \
  equal "$(reg_value "$environment_key" Path)" "$path_before;$program_windows"

client() {
  name=$1
  shift
  (cd "$drive" && wine_run "C:\\clients\\$name.exe" "$@" | tr -d '\r')
}
loaded='loaded C:\windows\system32\HUEREG32.dll'
for writer in client64 client32; do
  reader=client32
  [ $writer = client32 ] && reader=client64
  check "$writer loads the system DLL and stores" \
    equal "$(client $writer store "stored by $writer")" "$loaded
stored"
  check "$reader reads what $writer stored" \
    equal "$(client $reader read)" "$loaded
description: stored by $writer"
done
shown=$(cd "$drive" && wine_run cmd /c ccsd show | tr -d '\r')
check "cmd /c ccsd show runs ccsd from the PATH: $shown" contains "$shown" "stored by client32"

# The consumer project links the installed import library of its architecture and runs with
# the DLL of the system folder.
for arch in x86 x64; do
  toolchain=x86_64
  [ $arch = x86 ] && toolchain=i686
  build=$work/consumer-$arch
  configured() {
    cmake -S "$source_dir/tests/consumer" -B "$build" -DCMAKE_PREFIX_PATH="$program" \
      -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/toolchain-$toolchain-mingw.cmake" >/dev/null &&
      grep -qx "huereg_DIR:PATH=$program/lib/cmake/huereg-$arch" "$build/CMakeCache.txt" &&
      cmake --build "$build" >/dev/null
  }
  check "a $arch project builds against the developer files' huereg-$arch" configured
  mkdir -p "$drive/consumer-$arch"
  cp "$build/consumer_windows.exe" "$drive/consumer-$arch/"
  check "the $arch consumer runs on the system DLL" equal \
    "$(cd "$drive" && wine_run "C:\\consumer-$arch\\consumer_windows.exe" | tr -d '\r')" "consumer: ok"
done

check "the silent uninstall succeeds" uninstall_silently
placed_files | while IFS='|' read -r placed source; do
  absent "$placed" || echo "$placed"
done >"$work/left"
check "every placed file is removed: $(cat "$work/left")" equal "$(cat "$work/left")" ""
check "the program folder is removed" absent "$program"
check "the uninstall key is removed" absent_key
check "the PATH is as it was" equal "$(reg_value "$environment_key" Path)" "$path_before"
check "the store stays" test -f "$drive/windows/CColorSD"

# 2. A newer and an older DLL in place, and a PATH longer than the installer's strings hold.
cp "$win32/planted-newer/HUEREG32.dll" "$syswow64/HUEREG32.dll"
cp "$win64/planted-older/HUEREG32.dll" "$system32/HUEREG32.dll"
long_path=$path_before
while [ ${#long_path} -le 1100 ]; do
  long_path="$long_path;C:\\Tools\\Folder$(printf '%04d' ${#long_path})"
done
check "the long PATH is set" set_system_path "$long_path"
# A previous version's ccsd.exe runs from the program folder while the setup runs (a client
# in its place), and keeps the older 64-bit DLL loaded.
rm -f "$drive/release"
mkdir -p "$program"
cp "$drive/clients/client64.exe" "$program/ccsd.exe"
(cd "$drive" && wine_run "$program_windows\\ccsd.exe" hold 'C:\release' >"$work/hold.out" 2>&1) &
holder=$!
holding() {
  tries=0
  until grep -q '^loaded' "$work/hold.out" 2>/dev/null; do
    tries=$((tries + 1))
    [ $tries -gt 300 ] && return 1
    sleep 0.1
  done
}
check "a program holds the older 64-bit DLL" holding
check "the silent install over them succeeds" install_silently
check "the newer 32-bit DLL stays" same_file "$syswow64/HUEREG32.dll" "$win32/planted-newer/HUEREG32.dll"
check "the older 64-bit DLL in use stays until the restart" \
  same_file "$system32/HUEREG32.dll" "$win64/planted-older/HUEREG32.dll"
pending=$(reg_value 'HKLM\SYSTEM\CurrentControlSet\Control\Session Manager' PendingFileRenameOperations)
check "its replacement waits for the restart" contains "$pending" 'HUEREG32.dll'
check "the running ccsd.exe stays until the restart" same_file "$program/ccsd.exe" "$drive/clients/client64.exe"
check "the replacement of ccsd.exe waits for the restart" contains "$pending" 'HUEREG32\ccsd.exe'
touch "$drive/release"
wait $holder
restart() { timeout 120 wineboot -r >/dev/null 2>&1 </dev/null && wait_for_wine; }
check "the restart succeeds" restart
check "the older 64-bit DLL is replaced at the restart" \
  same_file "$system32/HUEREG32.dll" "$staging/bin/x64/HUEREG32.dll"
check "the restart leaves no temporary file" equal "$(cd "$system32" && ls ns*.tmp 2>/dev/null)" ""
check "the restart leaves no temporary file in the program folder" \
  equal "$(cd "$program" && ls ns*.tmp 2>/dev/null)" ""
check "ccsd.exe is in place" same_file "$program/ccsd.exe" "$staging/bin/x64/ccsd.exe"
check "the long PATH is left as it was" equal "$(reg_value "$environment_key" Path)" "$long_path"
echo "the user's notes" >"$program/notes.txt"
check "the silent uninstall succeeds" uninstall_silently
check "the newer 32-bit DLL, which it did not place, stays" \
  same_file "$syswow64/HUEREG32.dll" "$win32/planted-newer/HUEREG32.dll"
check "the 64-bit DLL it placed is removed" absent "$system32/HUEREG32.dll"
check "the program folder keeps only the user's file" \
  equal "$(cd "$program" && find . | sort | tr '\n' ' ')" ". ./notes.txt "
check "the long PATH is still as it was" equal "$(reg_value "$environment_key" Path)" "$long_path"
check "the uninstall key is removed" absent_key

# 3. A folder of the user's choice (/D=) and a system PATH of type REG_SZ with %SystemRoot% in
# it: a later install without /D= goes to that folder, and the PATH keeps its type and its
# text unexpanded.
chosen=$drive/Tools/HUEREG32
chosen_windows='C:\Tools\HUEREG32'
string_path='%SystemRoot%\system32;%SystemRoot%'
reg_type() {
  wine_run reg query "$1" /v "$2" /reg:64 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$2 *\(REG_[A-Z_]*\).*/\1/p"
}
set_string_path() {
  wine_run reg add "$environment_key" /v Path /t REG_SZ /d "$string_path" /f /reg:64 >/dev/null 2>&1
}
check "the REG_SZ PATH is set" set_string_path
rm -f "$syswow64/HUEREG32.dll"
check "the install into a chosen folder succeeds" wine_run "$setup" /S "/D=$chosen_windows"
check "ccsd.exe is in the chosen folder" same_file "$chosen/ccsd.exe" "$staging/bin/x64/ccsd.exe"
check "the PATH keeps its type" equal "$(reg_type "$environment_key" Path)" REG_SZ
check "the PATH keeps %SystemRoot% and holds the chosen folder" \
  equal "$(reg_value "$environment_key" Path)" "$string_path;$chosen_windows"
check "a second install without /D= succeeds" install_silently
check "the second install goes to the chosen folder" absent "$program/ccsd.exe"
check "the uninstall key names the chosen folder" \
  equal "$(reg_value "$uninstall_key" InstallLocation)" "$chosen_windows"
check "the second install adds nothing to the PATH" \
  equal "$(reg_value "$environment_key" Path)" "$string_path;$chosen_windows"
# An install into another folder moves the program there, its PATH entry with it.
moved=$drive/Tools/Moved
moved_windows='C:\Tools\Moved'
check "an install into another folder succeeds" wine_run "$setup" /S "/D=$moved_windows"
check "ccsd.exe is in the other folder" same_file "$moved/ccsd.exe" "$staging/bin/x64/ccsd.exe"
check "the chosen folder is removed by the move" absent "$chosen"
check "the PATH holds the other folder in place of the chosen one" \
  equal "$(reg_value "$environment_key" Path)" "$string_path;$moved_windows"
# Another program's setup puts a newer 32-bit DLL over the one this setup placed.
cp "$win32/planted-newer/HUEREG32.dll" "$syswow64/HUEREG32.dll"
uninstall_moved() { wine_run "$moved_windows\\uninstall.exe" /S && wait_for_wine; }
check "the uninstall from the other folder succeeds" uninstall_moved
check "the newer 32-bit DLL put over the placed one stays" \
  same_file "$syswow64/HUEREG32.dll" "$win32/planted-newer/HUEREG32.dll"
check "the other folder is removed" absent "$moved"
check "the chosen folder is removed" absent "$chosen"
check "the PATH is as it was, of type REG_SZ" \
  equal "$(reg_type "$environment_key" Path) $(reg_value "$environment_key" Path)" "REG_SZ $string_path"
check "the uninstall key is removed" absent_key

wineserver -k >/dev/null 2>&1

# 4. 32-bit Windows.
make_prefix win32 prefix32
check "the silent install on 32-bit Windows succeeds" install_silently
check "the 32-bit DLL is in System32" same_file "$system32/HUEREG32.dll" "$staging/bin/x86/HUEREG32.dll"
check "the 32-bit ccsd.exe is in the program folder" same_file "$program/ccsd.exe" "$staging/bin/x86/ccsd.exe"
check "the 32-bit Windows entry in the list of installed programs" \
  equal "$(reg_value "$uninstall_key" DisplayName)" "HUEREG32 0.1.0"
check "client32 loads the system DLL and stores" \
  equal "$(client client32 store "stored on 32-bit Windows")" "$loaded
stored"
shown=$(cd "$drive" && wine_run cmd /c ccsd show | tr -d '\r')
check "cmd /c ccsd show on 32-bit Windows: $shown" contains "$shown" "stored on 32-bit Windows"
check "the silent uninstall on 32-bit Windows succeeds" uninstall_silently
check "the 32-bit DLL is removed from System32" absent "$system32/HUEREG32.dll"
check "the program folder is removed" absent "$program"
check "the store stays" test -f "$drive/windows/CColorSD"

echo "installer_test: $passed passed, $failed failed"
[ "$failed" -eq 0 ] || exit 1
# The prefixes take some 2 GB; those of a failed run stay to be looked at.
stop_wine
rm -rf "$work"/prefix*
