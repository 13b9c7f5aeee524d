; The installer of 岫灵助手: the program, its host library, its console companion (xiuling-cli.exe, for scripts
; and fleet tools) and the default clean-up list under Program Files,
; a Start-menu shortcut, and an uninstaller registered in "Programs and Features".
; Build: cmake --build --preset windows --target installer, or packaging/build-installer.sh
; (makensis -DBIN=<folder with xiuling.exe, krnln.fnr, xiuling-cli.exe, filelist.edb>).
; Silent: "xiuling-setup.exe /S" installs without a window, "/D=C:\some folder" (last on the command line,
; unquoted) chooses the folder; "uninstall.exe /S" removes. Exit codes: 0 done, 1 cancelled, 2 aborted by an error.
Unicode true
Target amd64-unicode
ManifestSupportedOS all
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

!ifndef BIN
  !error "BIN must name the folder that holds the built program"
!endif
!ifndef OUTFILE
  !define OUTFILE "xiuling-setup.exe"
!endif
!ifndef VERSION
  !define VERSION "1.0"
  !define VERSION4 "1.0.0.0"
!endif
; SIGN: a command that signs the file named after it in place (build-installer.sh passes sign.sh when the
; builder has a certificate): the uninstaller is signed as it is made, then the installer.
!ifdef SIGN
  !uninstfinalize '${SIGN} "%1"' = 0
  !finalize '${SIGN} "%1"' = 0
!endif

!define PRODUCT "岫灵助手"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Xiuling"
!define APP_KEY "Software\Xiuling"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Xiuling"
InstallDirRegKey HKLM "${APP_KEY}" "InstallDir"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION4}"
VIAddVersionKey /LANG=2052 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=2052 "FileDescription" "${PRODUCT} 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION4}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "CompanyName" "岫灵安全中心"
VIAddVersionKey /LANG=2052 "LegalCopyright" "© 岫灵安全中心"

!define MUI_ICON "xiuling.ico"
!define MUI_UNICON "xiuling.ico"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Function .onInit
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "install"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${BIN}\xiuling.exe"
  File "${BIN}\krnln.fnr"
  File "${BIN}\xiuling-cli.exe"
  ; A list the user already edited is theirs: only a missing one is installed.
  WriteRegStr HKLM "${APP_KEY}" "InstallDir" "$INSTDIR"
  ${IfNot} ${FileExists} "$INSTDIR\filelist.edb"
    File "${BIN}\filelist.edb"
    ; The list as installed, so that the uninstaller can tell whether the user has changed it since.
    GetFileTime "$INSTDIR\filelist.edb" $0 $1
    WriteRegDWORD HKLM "${APP_KEY}" "ListTimeHigh" $0
    WriteRegDWORD HKLM "${APP_KEY}" "ListTimeLow" $1
  ${EndIf}

  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\xiuling.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\卸载${PRODUCT}.lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "岫灵安全中心"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\xiuling.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "uninstall"
  SetShellVarContext all
  Delete "$INSTDIR\xiuling.exe"
  Delete "$INSTDIR\krnln.fnr"
  Delete "$INSTDIR\xiuling-cli.exe"
  ; The clean-up list goes only when it is still the one this installer put there.
  ReadRegDWORD $2 HKLM "${APP_KEY}" "ListTimeHigh"
  ReadRegDWORD $3 HKLM "${APP_KEY}" "ListTimeLow"
  ClearErrors
  GetFileTime "$INSTDIR\filelist.edb" $0 $1
  ${IfNot} ${Errors}
  ${AndIf} $0 == $2
  ${AndIf} $1 == $3
    Delete "$INSTDIR\filelist.edb"
  ${EndIf}
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"  ; only when empty: a kept list keeps its folder

  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\卸载${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ; Only what the installer wrote: the administrator's own settings under the key (the trusted update
  ; signers) stay, and with them the key.
  DeleteRegValue HKLM "${APP_KEY}" "InstallDir"
  DeleteRegValue HKLM "${APP_KEY}" "ListTimeHigh"
  DeleteRegValue HKLM "${APP_KEY}" "ListTimeLow"
  DeleteRegKey /ifempty HKLM "${APP_KEY}"
SectionEnd
