; The Windows installer: a per-user install (no administrator rights) under
; %LOCALAPPDATA%\Programs\qx715, so that the program folder stays writable and the window keeps
; QX715.ini, debug.log and lines.bin beside itself. The uninstaller leaves those three unless
; asked (a question when run with its pages, /PURGE when silent).
; makensis -DVERSION=... -DVERSION_NUMBERS=a.b.c.d -DFILES=<folder> -DICON=<.ico> -DOUTFILE=<.exe>
; 64-bit, as the programs are (and as wine64 runs without a 32-bit wine).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
; The files' own times would make every build a different installer; the installed files take
; the time of the install instead.
SetDateSave off

!include "FileFunc.nsh"
!include "LogicLib.nsh"
!insertmacro un.GetParameters
!insertmacro un.GetOptions

!define PRODUCT "qx715 食品安全检测仪维护工具"
!define SHORTCUT "$SMPROGRAMS\食品安全检测仪.lnk"
!define STATION_SHORTCUT "$SMPROGRAMS\食品安全检测仪 - 生产.lnk"
!define GUIDE_SHORTCUT "$SMPROGRAMS\食品安全检测仪 使用说明.lnk"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\qx715"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\qx715"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
Icon "${ICON}"
UninstallIcon "${ICON}"
ShowInstDetails show

VIProductVersion "${VERSION_NUMBERS}"
VIFileVersion "${VERSION_NUMBERS}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION} 安装程序"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright 2026 the qx715 developers. MIT License"

LicenseData "${FILES}\LICENSE.txt"
Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "qx715"
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    ; Only the programs and their documents: an install over an older one keeps the settings,
    ; the traces and lines.bin that lie beside them.
    File "${FILES}\qx715.exe"
    File "${FILES}\qx715-gui.exe"
    File "${FILES}\qx715-station.exe"
    File "${FILES}\README.txt"
    File "${FILES}\LICENSE.txt"
    File "${FILES}\THIRD-PARTY-NOTICES.txt"
    File "${FILES}\使用说明.txt"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "${SHORTCUT}" "$INSTDIR\qx715-gui.exe" "" "$INSTDIR\qx715-gui.exe" 0
    CreateShortcut "${STATION_SHORTCUT}" "$INSTDIR\qx715-station.exe" "" "$INSTDIR\qx715-station.exe" 0
    CreateShortcut "${GUIDE_SHORTCUT}" "$INSTDIR\使用说明.txt"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\qx715-gui.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext current
    Delete "$INSTDIR\qx715.exe"
    Delete "$INSTDIR\qx715-gui.exe"
    Delete "$INSTDIR\qx715-station.exe"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
    Delete "$INSTDIR\使用说明.txt"
    Delete "$INSTDIR\uninstall.exe"
    Delete "${SHORTCUT}"
    Delete "${STATION_SHORTCUT}"
    Delete "${GUIDE_SHORTCUT}"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"

    ${un.GetParameters} $0
    ClearErrors
    ${un.GetOptions} $0 "/PURGE" $1
    ${If} ${Errors}
        StrCpy $1 "keep"
        ${IfNot} ${Silent}
            MessageBox MB_YESNO|MB_DEFBUTTON2|MB_ICONQUESTION \
                "同时删除设置和记录（QX715.ini、QX715-station.ini、debug.log、lines.bin）吗？" IDNO +2
            StrCpy $1 "purge"
        ${EndIf}
    ${Else}
        StrCpy $1 "purge"
    ${EndIf}
    ${If} $1 == "purge"
        Delete "$INSTDIR\QX715.ini"
        Delete "$INSTDIR\QX715-station.ini"
        Delete "$INSTDIR\debug.log"
        Delete "$INSTDIR\debug.log.part"
        Delete "$INSTDIR\lines.bin"
    ${EndIf}
    ; Removed only when empty: whatever else the user put there stays.
    RMDir "$INSTDIR"
SectionEnd
