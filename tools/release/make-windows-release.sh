#!/usr/bin/env bash
# The Windows release from the cross-built modules (bash tools/build-windows.sh):
# a 64-bit setup program made with NSIS, in which the user picks editions,
# and a zip of the same bundle folders beside it.
#
#   make-windows-release.sh MODULES OUT [EDITIONS]
#
# MODULES is the Windows build folder (build-windows/modules); EDITIONS, a
# list such as "Mireth;Master", defaults to all six, each of which must be
# built there. Writes OUT/varno-tesselan-VERSION-windows-x64-setup.exe and
# OUT/varno-tesselan-VERSION-windows-x64-vst3.zip.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tools/release/editions.sh"

modules=$(realpath "$1")
out=$(realpath -m "$2")
IFS=';' read -r -a editions <<< "${3:-$(IFS=';'; echo "${release_editions[*]}")}"
version=$(release_version "$modules")
IFS=. read -r major minor patch <<< "$version"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bundles" "$out"

echo "!macro ForEachEdition M" > "$work/editions.nsh"
for edition in "${editions[@]}"; do
    name=$(release_plugin_name "$edition")
    bundle=$modules/Velmar${edition}_artefacts/Release/VST3/$name.vst3
    [ -f "$bundle/Contents/x86_64-win/$name.vst3" ] || { echo "make-windows-release.sh: $bundle is missing (bash tools/build-windows.sh)" >&2; exit 1; }
    cp -r "$bundle" "$work/bundles/"
    echo "    !insertmacro \${M} $edition \"$name\" \`$(release_edition_summary "$edition" | sed 's/"/$\\"/g')\`" >> "$work/editions.nsh"
done
echo "!macroend" >> "$work/editions.nsh"

# The installer's icon (the full edition's application icon) and the picture
# beside its welcome and finish pages (the device's left panel).
/usr/bin/python3 "$root/tools/release/make_icons.py" "$root/resources" "$work/icons"
/usr/bin/python3 - "$work/icons" "$root/resources" "$work" <<'PY'
import sys
from PIL import Image
icons, resources, work = sys.argv[1:]
icon = Image.open(f"{icons}/256x256/apps/varno-tesselan-velmar-master.png")
icon.save(f"{work}/setup.ico", sizes=[(s, s) for s in (16, 24, 32, 48, 64, 128, 256)])
panel = Image.open(f"{resources}/AshmereBackdrop.png").convert("RGB").crop((44, 100, 364, 712))
panel.resize((164, 314), Image.LANCZOS).save(f"{work}/welcome.bmp")
PY

setup=$out/varno-tesselan-$version-windows-x64-setup.exe
zip=$out/varno-tesselan-$version-windows-x64-vst3.zip
rm -f "$setup" "$zip"
makensis -V2 -NOCD \
    "-DVERSION=$version" "-DNUMERIC_VERSION=${major:-0}.${minor:-0}.${patch:-0}.0" \
    "-DBUNDLES=$work/bundles" "-DEDITIONS=$work/editions.nsh" "-DICON=$work/setup.ico" "-DWELCOME=$work/welcome.bmp" \
    "-DOUTFILE=$setup" "$root/packaging/windows/installer.nsi"
(cd "$work/bundles" && zip -q -r -X "$zip" ./*.vst3)
