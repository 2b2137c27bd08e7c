; The Windows installer: the chosen editions' VST3 bundles into the 64-bit
; Common Files VST3 folder, and an uninstaller registered with Windows.
; Built by tools/release/make-windows-installer.sh, which passes
;   VERSION          the release version (1.0.0)
;   NUMERIC_VERSION  the same as four numbers (1.0.0.0)
;   BUNDLES          the folder holding the editions' .vst3 bundles
;   EDITIONS         an include file that defines ForEachEdition: for each
;                    edition in BUNDLES, !insertmacro ${M} ID "Plug-in Name" `what it holds`
;   ICON             the installer's icon
;   WELCOME          the picture beside the welcome and finish pages (164 x 314 BMP)
;   OUTFILE          the setup program to write
;
; Silent use:  setup.exe /S [/EDITIONS=Mireth,Master]   (default: every edition)
;              "%ProgramFiles%\Varno Tesselan\uninstall.exe" /S

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
; The editions share most of their code: a dictionary that spans several
; modules stores it about once.
SetCompressorDictSize 64
RequestExecutionLevel admin
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include StrFunc.nsh
${StrStr}
!include "${EDITIONS}"

!define PRODUCT "Varno Tesselan"
!define PUBLISHER "Varno"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define VST3_FOLDER "$COMMONFILES64\VST3"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${NUMERIC_VERSION}"
VIFileVersion "${NUMERIC_VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WELCOME}"
!define MUI_COMPONENTSPAGE_SMALLDESC
!define MUI_WELCOMEPAGE_TEXT "This installs the ${PRODUCT} ${VERSION} VST3 plug-ins you choose into$\r$\n$\r$\n${VST3_FOLDER}$\r$\n$\r$\nwhere every VST3 host looks for them. After installing, let your host rescan its plug-ins."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; One section per edition: its bundle folder, whole.
!macro EditionSection ID NAME ABOUT
    Section "${NAME}" section_${ID}
        SetOutPath "${VST3_FOLDER}"
        File /r "${BUNDLES}/${NAME}.vst3"
    SectionEnd
!macroend
!insertmacro ForEachEdition EditionSection

!macro DescribeEdition ID NAME ABOUT
    !insertmacro MUI_DESCRIPTION_TEXT ${section_${ID}} `${NAME}: ${ABOUT}.`
!macroend
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
!insertmacro ForEachEdition DescribeEdition
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; With /EDITIONS=A,B only those editions are chosen.
!macro ChooseEdition ID NAME ABOUT
    ${StrStr} $2 ",$1," ",${ID},"
    ${If} $2 == ""
        !insertmacro UnselectSection ${section_${ID}}
    ${Else}
        !insertmacro SelectSection ${section_${ID}}
    ${EndIf}
!macroend

!macro AddEditionSize ID NAME ABOUT
    ${If} ${FileExists} "${VST3_FOLDER}\${NAME}.vst3\*.*"
        ${GetSize} "${VST3_FOLDER}\${NAME}.vst3" "/S=0K" $1 $2 $3
        IntOp $0 $0 + $1
    ${EndIf}
!macroend

!macro RemoveEdition ID NAME ABOUT
    RMDir /r "${VST3_FOLDER}\${NAME}.vst3"
!macroend

Function .onInit
    SetRegView 64
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/EDITIONS=" $1
    ${IfNot} ${Errors}
        !insertmacro ForEachEdition ChooseEdition
    ${EndIf}
FunctionEnd

; Registers the uninstaller in Windows' list of installed programs, with the
; size of every edition now in the VST3 folder.
Section "-Register"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    StrCpy $0 0
    !insertmacro ForEachEdition AddEditionSize
    ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
    IntOp $0 $0 + $1
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\uninstall.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

Section "Uninstall"
    !insertmacro ForEachEdition RemoveEdition
    RMDir "${VST3_FOLDER}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
