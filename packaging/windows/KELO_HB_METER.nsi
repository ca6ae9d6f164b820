; The Windows installer: a 64-bit setup.exe that installs the program for every user of the PC.
; Made by the windows build's target "setup" (packaging/windows/CMakeLists.txt), which stages the
; files and passes these defines:
;   KELO_VERSION  the program's version (major.minor.patch)
;   KELO_STAGE    the staged tree: program\ (the program folder as installed), data\ (HBAPP.INI
;                 and the empty HB_data1.dat), installed-files.nsh (what the uninstaller removes)
;   KELO_ICON     the program's .ico;  KELO_LICENSE  the license text;  KELO_OUTFILE  the setup.exe
;
; What it lays down:
;   <Program Files>\KELO\Pellion Hb\        the program, its DLLs and plugins, the language folders
;   <drive of that folder>\KELODATA\        HBAPP.INI and data\HB_data1.dat, each only when
;                                           missing; the computer's users may change the folder
;   the Start-menu entry, optionally a desktop shortcut, the uninstaller and its Apps entry.
; The program looks for its data folder on its own drive, so that is where setup makes it.
; Settings and results that exist are never changed; the uninstaller leaves KELODATA alone.
;
; Command line (besides NSIS's own /S and /D=folder): /LANG=<language id> picks the language
; (the installer's and the new settings' LanguageID) without asking. Exit codes: 0 installed,
; 1 cancelled, 2 aborted, 3 no room, 4 data folder not writable, 5 program running, 740 no
; administrator rights.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!define PRODUCT "Pellion Hb Data Transfer"
!define PUBLISHER "KELO"
!define EXE "KELO_HB_METER.exe"
!define UNINSTALLER "Uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KELO_HB_METER"
!define SETTINGS_KEY "Software\KELO\KELO_HB_METER"

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include x64.nsh

Name "${PRODUCT}"
OutFile "${KELO_OUTFILE}"
InstallDir "$PROGRAMFILES64\KELO\Pellion Hb"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${KELO_VERSION}"

VIProductVersion "${KELO_VERSION}.0"
VIFileVersion "${KELO_VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${KELO_VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${KELO_VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "(c) ${PUBLISHER}"

Var DataFolder   ; the drive of $INSTDIR + \KELODATA

!define MUI_ICON "${KELO_ICON}"
!define MUI_UNICON "${KELO_ICON}"
!define MUI_ABORTWARNING
!define MUI_LANGDLL_ALLLANGUAGES
; The uninstaller speaks the language chosen at installation.
!define MUI_LANGDLL_REGISTRY_ROOT HKLM
!define MUI_LANGDLL_REGISTRY_KEY "${SETTINGS_KEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "InstallerLanguage"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${KELO_LICENSE}"
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; English first: the language of a Windows whose language the program does not have.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"
!insertmacro MUI_LANGUAGE "Spanish"
!insertmacro MUI_LANGUAGE "Finnish"
!insertmacro MUI_LANGUAGE "French"
!insertmacro MUI_LANGUAGE "Italian"
!insertmacro MUI_LANGUAGE "Dutch"
!insertmacro MUI_LANGUAGE "Polish"
!insertmacro MUI_LANGUAGE "Swedish"
!insertmacro MUI_LANGUAGE "Portuguese"
!insertmacro MUI_RESERVEFILE_LANGDLL
!include "messages.nsh"

; --------------------------------------------------------------------------------------------
; Checks made before anything is written. Each shows its message (not in silent mode) and
; leaves its exit code in $R9: 0 when the installation may go on.

!macro DATA_FOLDER_OF un
Function ${un}DataFolderOf
  Push $0
  ${GetRoot} "$INSTDIR" $0
  StrCpy $DataFolder "$0\KELODATA"
  Pop $0
FunctionEnd

; The program is running when its file cannot be opened for writing (Windows keeps a running
; program's file from being changed). Retry asks again; Cancel gives up.
Function ${un}CheckNotRunning
  StrCpy $R9 0
  ${IfNot} ${FileExists} "$INSTDIR\${EXE}"
    Return
  ${EndIf}
  ${Do}
    ClearErrors
    FileOpen $0 "$INSTDIR\${EXE}" a
    ${IfNot} ${Errors}
      FileClose $0
      Return
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(ProgramRunning)" /SD IDCANCEL IDRETRY again
    StrCpy $R9 5
    Return
    again:
  ${Loop}
FunctionEnd
!macroend
!insertmacro DATA_FOLDER_OF ""
!insertmacro DATA_FOLDER_OF "un."

; A folder that exists must take a new file; the test file is removed at once.
Function CheckDataFolderWritable
  StrCpy $R9 0
  ${ForEach} $1 0 1 + 1
    ${If} $1 == 0
      StrCpy $2 "$DataFolder"
    ${Else}
      StrCpy $2 "$DataFolder\data"
    ${EndIf}
    ${If} ${FileExists} "$2\*.*"
      ClearErrors
      FileOpen $0 "$2\setup-write-check.tmp" w
      ${If} ${Errors}
        MessageBox MB_OK|MB_ICONSTOP "$(DataNotWritable)" /SD IDOK
        StrCpy $R9 4
        Return
      ${EndIf}
      FileClose $0
      Delete "$2\setup-write-check.tmp"
    ${EndIf}
  ${Next}
FunctionEnd

; The program's files and the data folder's on the drive of $INSTDIR (both are on it).
Function CheckRoom
  StrCpy $R9 0
  SectionGetSize 0 $1
  SectionGetSize 1 $2
  IntOp $1 $1 + $2
  IntOp $1 $1 / 1024
  IntOp $1 $1 + 1
  ${GetRoot} "$INSTDIR" $0
  ${DriveSpace} "$0\" "/D=F /S=M" $2
  ${If} ${Errors}
    Return          ; a drive that cannot tell: let the copy itself report
  ${EndIf}
  ${If} $2 < $1
    MessageBox MB_OK|MB_ICONSTOP "$(NoRoom)" /SD IDOK
    StrCpy $R9 3
  ${EndIf}
FunctionEnd

Function CheckAll
  Call DataFolderOf
  Call CheckNotRunning
  ${If} $R9 == 0
    Call CheckRoom
  ${EndIf}
  ${If} $R9 == 0
    Call CheckDataFolderWritable
  ${EndIf}
FunctionEnd

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_OK|MB_ICONSTOP "$(Only64Bit)" /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  SetRegView 64
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/LANG=" $1
  ${IfNot} ${Errors}
    StrCpy $LANGUAGE $1
  ${Else}
    !insertmacro MUI_LANGDLL_DISPLAY
  ${EndIf}
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_OK|MB_ICONSTOP "$(NeedAdmin)" /SD IDOK
    SetErrorLevel 740
    Quit
  ${EndIf}
  ; In silent mode there is no directory page: check here.
  ${If} ${Silent}
    Call CheckAll
    ${If} $R9 != 0
      SetErrorLevel $R9
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

; On the directory page the user can mend what a check found, or choose another folder.
Function DirectoryLeave
  Call CheckAll
  ${If} $R9 != 0
    Abort
  ${EndIf}
FunctionEnd

; --------------------------------------------------------------------------------------------
Section "-${PRODUCT}"
  SectionIn RO
  SetOutPath "$INSTDIR"
  File /r "${KELO_STAGE}\program\*"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; The data folder, shared by every user of the PC: made (and opened to the Users group,
  ; inherited by what is made inside) only when missing. Settings and results that exist are
  ; kept as they are; new ones are written under another name and renamed into place.
  ${IfNot} ${FileExists} "$DataFolder\*.*"
    CreateDirectory "$DataFolder"
    nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$DataFolder" /grant *S-1-5-32-545:(OI)(CI)M'
    Pop $0
  ${EndIf}
  CreateDirectory "$DataFolder\data"
  SetOutPath "$DataFolder"
  ${IfNot} ${FileExists} "$DataFolder\HBAPP.INI"
    File "/oname=HBAPP.INI.new" "${KELO_STAGE}\data\HBAPP.INI"
    WriteINIStr "$DataFolder\HBAPP.INI.new" "LANGUAGE" "LanguageID" "$LANGUAGE"
    Rename "$DataFolder\HBAPP.INI.new" "$DataFolder\HBAPP.INI"
  ${EndIf}
  ${IfNot} ${FileExists} "$DataFolder\data\HB_data1.dat"
    File "/oname=data\HB_data1.dat.new" "${KELO_STAGE}\data\HB_data1.dat"
    Rename "$DataFolder\data\HB_data1.dat.new" "$DataFolder\data\HB_data1.dat"
  ${EndIf}
  SetOutPath "$INSTDIR"

  SetShellVarContext all
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${KELO_VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$\"$INSTDIR\${EXE}$\",0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\${UNINSTALLER}$\""
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\${UNINSTALLER}$\" /S"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "$(DesktopShortcut)"
  SetShellVarContext all
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
SectionEnd

; --------------------------------------------------------------------------------------------
Function un.onInit
  SetRegView 64
  !insertmacro MUI_UNGETLANGUAGE
  Call un.DataFolderOf
  Call un.CheckNotRunning
  ${If} $R9 != 0
    SetErrorLevel $R9
    Quit
  ${EndIf}
FunctionEnd

; Removes exactly the files setup installed, then the folders they leave empty; the data folder
; with the settings and the results stays.
Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  !include "${KELO_STAGE}\installed-files.nsh"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  ; The publisher's folder of the default place, when nothing else is in it.
  ${GetParent} "$INSTDIR" $0
  ${GetFileName} $0 $1
  ${If} $1 == "${PUBLISHER}"
    RMDir "$0"
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "${SETTINGS_KEY}"
  DeleteRegKey /ifempty HKLM "Software\KELO"
  DetailPrint "$(ResultsKept)"
  MessageBox MB_OK|MB_ICONINFORMATION "$(ResultsKept)" /SD IDOK
SectionEnd
