; The Windows installer, built by scripts/release.sh with Debian's NSIS:
;
;   makensis -DVERSION=1.0.0-dirty -DVERSION_NUMBERS=1.0.0 -DVENDOR=Kestrune
;            -DFILES=<the Windows download's folder> -DOUTFILE=<setup.exe> installer.nsi
;
; (absolute paths: makensis reads files relative to this script's folder).
; It installs for the whole machine (administrator rights): the VST3 plug-in where VST3 hosts
; look (another folder can be chosen), the app under Program Files with a Start-menu entry, and
; the licence. Each component can be left out. It registers an uninstaller under Apps &
; features that removes exactly what was installed, and never the user's own presets or the
; app's settings (%APPDATA%\Quillwave). Installing over an earlier version first removes what
; that one installed. /S installs (and uninstalls) silently.

!ifndef VERSION | VERSION_NUMBERS | VENDOR | FILES | OUTFILE
    !error "define VERSION, VERSION_NUMBERS, VENDOR, FILES and OUTFILE (see the heading)"
!endif

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
; No file times in the installer: two builds of one commit are the same bytes.
SetDateSave off
ManifestDPIAware true
RequestExecutionLevel admin

!define PRODUCT "Quillwave"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; What this installer put where, for the uninstaller and the next upgrade.
!define STATE_KEY "Software\${VENDOR}\${PRODUCT}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"

; The version resource wants four numbers: the version's three and a 0.
VIProductVersion "${VERSION_NUMBERS}.0"
VIFileVersion "${VERSION_NUMBERS}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${VENDOR}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "LegalCopyright" "GNU General Public License, version 3"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

Var Vst3Folder

!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_LICENSE "${FILES}\LICENSE"
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipUnlessApp
!insertmacro MUI_PAGE_DIRECTORY
!define MUI_DIRECTORYPAGE_VARIABLE $Vst3Folder
!define MUI_DIRECTORYPAGE_TEXT_TOP "The VST3 plug-in goes into the folder where VST3 hosts look. Choose another only if your host looks elsewhere."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "VST3 folder"
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipUnlessVst3
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Removes the files that the registry says an installation put in place, and the Start-menu
; entry: the same for the uninstaller and for an upgrade. Folders go only when they are empty,
; so that nothing the user put beside ours is lost.
!macro RemoveInstalledFiles un
    Function ${un}RemoveInstalledFiles
        Push $0
        ReadRegStr $0 HKLM "${STATE_KEY}" "Vst3Folder"
        ${If} $0 != ""
            RMDir /r "$0\${PRODUCT}.vst3"
        ${EndIf}
        ReadRegStr $0 HKLM "${STATE_KEY}" "AppFolder"
        ${If} $0 != ""
            Delete "$0\${PRODUCT}.exe"
            Delete "$0\LICENSE.txt"
            Delete "$0\README.txt"
        ${EndIf}
        SetShellVarContext all
        Delete "$SMPROGRAMS\${PRODUCT}.lnk"
        Pop $0
    FunctionEnd
!macroend
!insertmacro RemoveInstalledFiles ""
!insertmacro RemoveInstalledFiles "un."

Function .onInit
    SetRegView 64
    SetShellVarContext all
    ; An earlier installation's folders are this one's too.
    ReadRegStr $Vst3Folder HKLM "${STATE_KEY}" "Vst3Folder"
    ${If} $Vst3Folder == ""
        StrCpy $Vst3Folder "$COMMONFILES64\VST3"
    ${EndIf}
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
        StrCpy $INSTDIR $0
    ${EndIf}
FunctionEnd

Section "-Earlier installation"
    Call RemoveInstalledFiles
    ; Installed elsewhere before: its licence and uninstaller go with it.
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} $0 != $INSTDIR
        Delete "$0\LICENSE.txt"
        Delete "$0\Uninstall.exe"
        RMDir "$0"
    ${EndIf}
    DeleteRegValue HKLM "${STATE_KEY}" "Vst3Folder"
    DeleteRegValue HKLM "${STATE_KEY}" "AppFolder"
SectionEnd

Section "VST3 plug-in" SectionVst3
    SetOutPath "$Vst3Folder\${PRODUCT}.vst3"
    File /r "${FILES}\${PRODUCT}.vst3\*"
    WriteRegStr HKLM "${STATE_KEY}" "Vst3Folder" "$Vst3Folder"
SectionEnd

Section "App (with a Start-menu entry)" SectionApp
    SetOutPath "$INSTDIR"
    File "${FILES}\${PRODUCT}.exe"
    File "/oname=README.txt" "${FILES}\README.txt"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PRODUCT}.exe"
    WriteRegStr HKLM "${STATE_KEY}" "AppFolder" "$INSTDIR"
SectionEnd

Section "-Licence and uninstaller"
    SetOutPath "$INSTDIR"
    File "/oname=LICENSE.txt" "${FILES}\LICENSE"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${VENDOR}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    ${If} ${SectionIsSelected} ${SectionApp}
        WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PRODUCT}.exe,0"
    ${Else}
        WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Uninstall.exe,0"
    ${EndIf}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

    ; Apps & features shows the size in KiB: what went into both folders.
    StrCpy $1 0
    ${If} ${SectionIsSelected} ${SectionVst3}
        ${GetSize} "$Vst3Folder\${PRODUCT}.vst3" "/S=0K" $1 $2 $3
    ${EndIf}
    ${GetSize} "$INSTDIR" "/S=0K" $0 $2 $3
    IntOp $0 $0 + $1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; The folder pages of the components left out are skipped.
Function SkipUnlessApp
    ${IfNot} ${SectionIsSelected} ${SectionApp}
        Abort
    ${EndIf}
FunctionEnd

Function SkipUnlessVst3
    ${IfNot} ${SectionIsSelected} ${SectionVst3}
        Abort
    ${EndIf}
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "DisplayName"
    ${If} $0 == ""
        MessageBox MB_OK|MB_ICONINFORMATION "${PRODUCT} is not installed." /SD IDOK
        SetErrorLevel 2
        Quit
    ${EndIf}
FunctionEnd

Section "Uninstall"
    Call un.RemoveInstalledFiles
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${STATE_KEY}"
    DeleteRegKey /ifempty HKLM "Software\${VENDOR}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
