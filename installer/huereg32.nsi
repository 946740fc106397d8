; The HUEREG32 installer: both HUEREG32.dll into the Windows system folders, ccsd.exe of the
; machine's architecture into the program folder and that folder onto the system PATH, and,
; as a component, the developer files of both architectures. The uninstaller removes what the
; installer placed and nothing else: never the store (CColorSD in the Windows directory) and
; never a DLL that it did not place.
;
; makensis -DVERSION=0.1.0 -DSTAGING=<tree> -DOUTFILE=<setup.exe> -DCOPYRIGHT=<LICENSE's
; copyright line> huereg32.nsi, where <tree> holds both `cmake --install` trees (bin/x86,
; bin/x64, lib/x86, lib/x64 ...): see build-installer.sh beside this file.

!ifndef VERSION | STAGING | OUTFILE | COPYRIGHT
  !error "define VERSION, STAGING, OUTFILE and COPYRIGHT"
!endif

Unicode true
!include LogicLib.nsh
!include x64.nsh
!include WinMessages.nsh
!include FileFunc.nsh

!define PRODUCT "HUEREG32"
!define PUBLISHER "The HUEREG32 authors"
!define DLL "HUEREG32.dll"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define ENVIRONMENT_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
; NSIS keeps every string in a buffer of NSIS_MAX_STRLEN characters, the terminating zero
; included: a longer text is cut.
!define /math STRING_LIMIT ${NSIS_MAX_STRLEN} - 1

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COPYRIGHT}"

Var DllBytes  ; the size of the DLLs placed, for EstimatedSize
Var PathType  ; the type of the system PATH value, kept when it is written back

Page components
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; ---------------------------------------------------------------------------------------------
; A system DLL, placed only over an older one.

; Compares the version of the DLL at $0 with the version this installer carries ($3 high,
; $4 low, from GetDLLVersionLocal): $5 is "newer" when the one in place is newer, "same"
; when it is the same, and "older" when it is older, has no version resource or is missing.
!macro DEFINE_COMPARE_DLL_VERSION prefix
Function ${prefix}CompareDllVersion
  ClearErrors
  GetDLLVersion "$0" $1 $2
  ${If} ${Errors}
    StrCpy $5 "older"
  ${ElseIf} $1 U> $3
    StrCpy $5 "newer"
  ${ElseIf} $1 U< $3
    StrCpy $5 "older"
  ${ElseIf} $2 U> $4
    StrCpy $5 "newer"
  ${ElseIf} $2 U< $4
    StrCpy $5 "older"
  ${Else}
    StrCpy $5 "same"
  ${EndIf}
FunctionEnd
!macroend
!insertmacro DEFINE_COMPARE_DLL_VERSION ""
!insertmacro DEFINE_COMPARE_DLL_VERSION "un."

; Places LOCAL (a file of the staging tree) as FOLDER\NAME, which is $0 after. A file there
; that is in use (a loaded DLL, a running ccsd.exe) is replaced at the next restart: the new
; one waits beside it under a temporary name.
!macro PLACE_FILE LOCAL FOLDER NAME
  StrCpy $0 "${FOLDER}\${NAME}"
  SetOverwrite try
  ClearErrors
  SetOutPath "${FOLDER}"
  File "/oname=$0" "${LOCAL}"
  ${If} ${Errors}
    GetTempFileName $6 "${FOLDER}"
    SetOverwrite on
    File "/oname=$6" "${LOCAL}"
    Rename /REBOOTOK "$6" "$0"
    DetailPrint "$0 is in use: it is replaced at the next restart"
  ${EndIf}
  SetOverwrite on
!macroend

; Places LOCAL (a DLL of the staging tree) as FOLDER\HUEREG32.dll unless the DLL there is
; newer, and records in the uninstall key's value MARK that this installer placed it.
!macro PLACE_DLL LOCAL FOLDER MARK
  StrCpy $0 "${FOLDER}\${DLL}"
  GetDLLVersionLocal "${LOCAL}" $3 $4
  Call CompareDllVersion
  ${If} $5 == "newer"
    DetailPrint "$0 is a newer version: left in place"
  ${Else}
    !insertmacro PLACE_FILE "${LOCAL}" "${FOLDER}" "${DLL}"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "${MARK}" 1
    StrCpy $7 0
    FileOpen $6 "$0" r
    FileSeek $6 0 END $7
    FileClose $6
    IntOp $DllBytes $DllBytes + $7
  ${EndIf}
!macroend

; Removes FOLDER\HUEREG32.dll when MARK says this installer placed it and it is still the
; version this uninstaller's installer carried (LOCAL): a newer one put there since stays.
!macro REMOVE_DLL LOCAL FOLDER MARK
  StrCpy $0 "${FOLDER}\${DLL}"
  ClearErrors
  ReadRegDWORD $7 HKLM "${UNINSTALL_KEY}" "${MARK}"
  ${If} $7 == 1
    GetDLLVersionLocal "${LOCAL}" $3 $4
    Call un.CompareDllVersion
    ${If} $5 == "same"
      Delete /REBOOTOK "$0"
    ${ElseIf} ${FileExists} "$0"
      DetailPrint "$0 is not the version this installer placed: left in place"
    ${EndIf}
  ${EndIf}
!macroend

; ---------------------------------------------------------------------------------------------
; The program folder on the system PATH.

; Finds the folder $R1 among the entries of the PATH value $R0 (compared without regard to
; case, with or without a final backslash or quotes): $R2 is the offset of the last such
; entry, or -1, and $R3 its length.
!macro DEFINE_FIND_PATH_ENTRY prefix
Function ${prefix}FindPathEntry
  StrCpy $R2 -1
  StrCpy $R3 0
  StrLen $R6 $R0
  StrCpy $R4 0  ; start of the current entry
  StrCpy $R5 0  ; position
  ${Do}
    StrCpy $R7 $R0 1 $R5
    ${If} $R5 >= $R6
    ${OrIf} $R7 == ";"
      IntOp $R8 $R5 - $R4
      StrCpy $R9 $R0 $R8 $R4
      ${If} $R9 == $R1
      ${OrIf} $R9 == "$R1\"
      ${OrIf} $R9 == '"$R1"'
      ${OrIf} $R9 == '"$R1\"'
        StrCpy $R2 $R4
        StrCpy $R3 $R8
      ${EndIf}
      ${IfThen} $R5 >= $R6 ${|} ${ExitDo} ${|}
      IntOp $R4 $R5 + 1
    ${EndIf}
    IntOp $R5 $R5 + 1
  ${Loop}
FunctionEnd
!macroend
!insertmacro DEFINE_FIND_PATH_ENTRY ""
!insertmacro DEFINE_FIND_PATH_ENTRY "un."

; Sets $PathType to the type of the system PATH value: REG_SZ, or REG_EXPAND_SZ (Windows'
; own) when it is of that type, missing or cannot be read.
!define REG_SZ 1
!define REG_EXPAND_SZ 2
!macro DEFINE_READ_SYSTEM_PATH_TYPE prefix
Function ${prefix}ReadSystemPathType
  Push $0
  Push $1
  Push $2
  StrCpy $PathType ${REG_EXPAND_SZ}
  ; HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE
  System::Call 'advapi32::RegOpenKeyExW(p 0x80000002, w "${ENVIRONMENT_KEY}", i 0, i 1, *p .r1) i .r0'
  ${If} $0 == 0
    System::Call 'advapi32::RegQueryValueExW(p r1, w "Path", p 0, *i .r2, p 0, p 0) i .r0'
    ${If} $0 == 0
    ${AndIf} $2 == ${REG_SZ}
      StrCpy $PathType ${REG_SZ}
    ${EndIf}
    System::Call 'advapi32::RegCloseKey(p r1)'
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro DEFINE_READ_SYSTEM_PATH_TYPE ""
!insertmacro DEFINE_READ_SYSTEM_PATH_TYPE "un."

; Reads the system PATH into $R0, and its type into $PathType: the error flag is set when it
; cannot be read whole. A value that does not fit NSIS's strings is never changed: written
; back it would come out cut.
!macro DEFINE_READ_SYSTEM_PATH prefix
Function ${prefix}ReadSystemPath
  Call ${prefix}ReadSystemPathType
  ClearErrors
  ReadRegStr $R0 HKLM "${ENVIRONMENT_KEY}" "Path"
  StrLen $R9 $R0
  ${If} ${Errors}
  ${OrIf} $R9 >= ${STRING_LIMIT}
    StrCpy $R0 ""
    SetErrors
  ${EndIf}
FunctionEnd
!macroend
!insertmacro DEFINE_READ_SYSTEM_PATH ""
!insertmacro DEFINE_READ_SYSTEM_PATH "un."

; Writes $R0 back as the system PATH in the type it had: a REG_SZ value stays one, so that a
; % in it is not taken for a variable after.
!macro WRITE_SYSTEM_PATH
  ${If} $PathType == ${REG_SZ}
    WriteRegStr HKLM "${ENVIRONMENT_KEY}" "Path" $R0
  ${Else}
    WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" $R0
  ${EndIf}
!macroend

; Tells running programs (Explorer first) that the environment changed.
!macro BROADCAST_ENVIRONMENT
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
!macroend

Function AddToSystemPath
  Call ReadSystemPath
  ${If} ${Errors}
    DetailPrint "The system PATH is longer than ${STRING_LIMIT} characters or cannot be read: it is left as it is; add $INSTDIR to it to run ccsd without its path"
    Return
  ${EndIf}
  StrCpy $R1 $INSTDIR
  Call FindPathEntry
  ${If} $R2 >= 0
    DetailPrint "The system PATH holds $INSTDIR already"
    Return
  ${EndIf}
  StrLen $R9 $R0
  StrLen $R8 $INSTDIR
  IntOp $R9 $R9 + $R8
  IntOp $R9 $R9 + 1
  ${If} $R9 >= ${STRING_LIMIT}
    DetailPrint "The system PATH with $INSTDIR would be longer than ${STRING_LIMIT} characters: it is left as it is; add $INSTDIR to it to run ccsd without its path"
    Return
  ${EndIf}
  StrCpy $R7 $R0 1 -1
  ${If} $R0 == ""
  ${OrIf} $R7 == ";"
    StrCpy $R0 "$R0$INSTDIR"
  ${Else}
    StrCpy $R0 "$R0;$INSTDIR"
  ${EndIf}
  !insertmacro WRITE_SYSTEM_PATH
  WriteRegStr HKLM "${UNINSTALL_KEY}" "PathEntry" $INSTDIR
  DetailPrint "Added $INSTDIR to the system PATH"
  !insertmacro BROADCAST_ENVIRONMENT
FunctionEnd

; Takes the entry that the uninstall key's PathEntry names out of the system PATH.
!macro DEFINE_REMOVE_FROM_SYSTEM_PATH prefix
Function ${prefix}RemoveFromSystemPath
  ClearErrors
  ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "PathEntry"
  ${If} ${Errors}
  ${OrIf} $R1 == ""
    Return  ; the installer added nothing to the PATH
  ${EndIf}
  Call ${prefix}ReadSystemPath
  ${If} ${Errors}
    DetailPrint "The system PATH is longer than ${STRING_LIMIT} characters or cannot be read: it is left as it is; remove $R1 from it"
    Return
  ${EndIf}
  Call ${prefix}FindPathEntry
  ${If} $R2 < 0
    Return  ; taken out already
  ${EndIf}
  ; The entry goes with the separator before it (after it, for the first entry).
  ${If} $R2 > 0
    IntOp $R4 $R2 - 1
    StrCpy $R5 $R0 $R4
    IntOp $R6 $R2 + $R3
  ${Else}
    StrCpy $R5 ""
    IntOp $R6 $R3 + 1
  ${EndIf}
  StrCpy $R6 $R0 "" $R6
  StrCpy $R0 "$R5$R6"
  !insertmacro WRITE_SYSTEM_PATH
  DetailPrint "Removed $R1 from the system PATH"
  !insertmacro BROADCAST_ENVIRONMENT
FunctionEnd
!macroend
!insertmacro DEFINE_REMOVE_FROM_SYSTEM_PATH ""
!insertmacro DEFINE_REMOVE_FROM_SYSTEM_PATH "un."

; The files the setup puts into the program folder FOLDER, removed, and the folder with them
; when nothing else is left in it: files of the user's own stay, and so does their folder.
!macro REMOVE_DEVELOPER_FILES FOLDER arch
  Delete "${FOLDER}\lib\${arch}\libHUEREG32.dll.a"
  Delete "${FOLDER}\lib\${arch}\HUEREG32.def"
  Delete "${FOLDER}\lib\${arch}\HUEREG32.lib"
  RMDir "${FOLDER}\lib\${arch}"
  Delete "${FOLDER}\lib\cmake\huereg-${arch}\huereg-config.cmake"
  Delete "${FOLDER}\lib\cmake\huereg-${arch}\huereg-config-version.cmake"
  RMDir "${FOLDER}\lib\cmake\huereg-${arch}"
!macroend
!macro REMOVE_PROGRAM_FILES FOLDER
  Delete /REBOOTOK "${FOLDER}\ccsd.exe"
  Delete "${FOLDER}\LICENSE.txt"
  Delete "${FOLDER}\include\huereg.h"
  RMDir "${FOLDER}\include"
  !insertmacro REMOVE_DEVELOPER_FILES "${FOLDER}" x86
  !insertmacro REMOVE_DEVELOPER_FILES "${FOLDER}" x64
  RMDir "${FOLDER}\lib\cmake"
  RMDir "${FOLDER}\lib"
  Delete "${FOLDER}\uninstall.exe"
  RMDir "${FOLDER}"
!macroend

; ---------------------------------------------------------------------------------------------

; The setup and the uninstaller change the system folders and the machine's registry: without
; an administrator's rights they would change nothing and still end as if they had.
!macro REQUIRE_ADMINISTRATOR program
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_ICONSTOP "${PRODUCT} is installed for the whole machine: run the ${program} as an administrator." /SD IDOK
    SetErrorLevel 740  ; ERROR_ELEVATION_REQUIRED
    Quit
  ${EndIf}
  ; The registry as 64-bit programs see it, where the list of installed programs is read.
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
!macroend

Function .onInit
  !insertmacro REQUIRE_ADMINISTRATOR "setup"
  ; Without /D= an installed copy is updated where it is: a second folder would keep the first
  ; one's files and PATH entry with nothing left to remove them.
  ${If} $INSTDIR == ""
    ReadRegStr $INSTDIR HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${EndIf}
  ${If} $INSTDIR == ""  ; no /D= given and nothing installed
    ${If} ${RunningX64}
      StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
    ${Else}
      StrCpy $INSTDIR "$PROGRAMFILES\${PRODUCT}"
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "${PRODUCT} (DLLs and ccsd)" SecRuntime
  SectionIn RO
  ; A copy installed in another folder (an earlier /D=) moves here: its files and its PATH
  ; entry go, since the uninstall key is about to name this folder only.
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $1 != ""
  ${AndIf} $1 != $INSTDIR
    DetailPrint "Moving ${PRODUCT} from $1 to $INSTDIR"
    !insertmacro REMOVE_PROGRAM_FILES "$1"
    Call RemoveFromSystemPath
    DeleteRegValue HKLM "${UNINSTALL_KEY}" "PathEntry"
  ${EndIf}
  ${If} ${RunningX64}
    ; This installer is a 32-bit program: System32 means SysWOW64 to it unless the file
    ; system redirection is off.
    ${DisableX64FSRedirection}
    !insertmacro PLACE_DLL "${STAGING}\bin\x64\${DLL}" "$WINDIR\System32" "DllSystem32"
    ${EnableX64FSRedirection}
    !insertmacro PLACE_DLL "${STAGING}\bin\x86\${DLL}" "$WINDIR\SysWOW64" "DllSysWOW64"
    !insertmacro PLACE_FILE "${STAGING}\bin\x64\ccsd.exe" "$INSTDIR" "ccsd.exe"
  ${Else}
    !insertmacro PLACE_DLL "${STAGING}\bin\x86\${DLL}" "$WINDIR\System32" "DllSystem32"
    !insertmacro PLACE_FILE "${STAGING}\bin\x86\ccsd.exe" "$INSTDIR" "ccsd.exe"
  ${EndIf}
  File "/oname=LICENSE.txt" "${STAGING}\share\doc\huereg\LICENSE"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  Call AddToSystemPath
SectionEnd

; The developer files of both architectures, as the side-by-side install trees lay them out.
; Selected by default: they are small (well under a megabyte), and a program built against
; them finds the DLLs this setup puts into the system folders.
!macro DEVELOPER_FILES arch
  SetOutPath "$INSTDIR\lib\${arch}"
  File "${STAGING}\lib\${arch}\libHUEREG32.dll.a"
  File "${STAGING}\lib\${arch}\HUEREG32.def"
  !if /FileExists "${STAGING}\lib\${arch}\HUEREG32.lib"
    File "${STAGING}\lib\${arch}\HUEREG32.lib"
  !endif
  SetOutPath "$INSTDIR\lib\cmake\huereg-${arch}"
  File "${STAGING}\lib\cmake\huereg-${arch}\huereg-config.cmake"
  File "${STAGING}\lib\cmake\huereg-${arch}\huereg-config-version.cmake"
!macroend

Section "Developer files (header, import libraries, CMake packages)" SecDeveloper
  SetOutPath "$INSTDIR\include"
  File "${STAGING}\include\huereg.h"
  !insertmacro DEVELOPER_FILES x86
  !insertmacro DEVELOPER_FILES x64
SectionEnd

; What the list of installed programs shows as the size, in KiB: the program folder and the
; DLLs placed in the system folders.
Section "-Size"
  ${GetSize} "$INSTDIR" "/S=0B" $0 $1 $2
  IntOp $0 $0 + $DllBytes
  IntOp $0 $0 / 1024
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; ---------------------------------------------------------------------------------------------

Function un.onInit
  !insertmacro REQUIRE_ADMINISTRATOR "uninstaller"
FunctionEnd

Section "Uninstall"
  ${If} ${RunningX64}
    ${DisableX64FSRedirection}
    !insertmacro REMOVE_DLL "${STAGING}\bin\x64\${DLL}" "$WINDIR\System32" "DllSystem32"
    ${EnableX64FSRedirection}
    !insertmacro REMOVE_DLL "${STAGING}\bin\x86\${DLL}" "$WINDIR\SysWOW64" "DllSysWOW64"
  ${Else}
    !insertmacro REMOVE_DLL "${STAGING}\bin\x86\${DLL}" "$WINDIR\System32" "DllSystem32"
  ${EndIf}

  !insertmacro REMOVE_PROGRAM_FILES "$INSTDIR"

  Call un.RemoveFromSystemPath
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
