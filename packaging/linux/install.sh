#!/bin/sh
# Installs Varno Tesselan from this folder into your own folders, without
# root: the VST3 plug-ins into ~/.vst3, the LV2 plug-ins into ~/.lv2, the
# stand-alone programs and the tools into ~/.local/bin, with menu entries,
# icons and manual pages under ~/.local/share.
#
#   ./install.sh               install (an earlier installation is replaced)
#   ./install.sh --uninstall   remove everything it installed
#
# What it installed is listed in ~/.local/share/varno-tesselan/installed;
# --uninstall removes exactly that.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
[ -n "${HOME:-}" ] && [ -d "$HOME" ] || { echo "install.sh: no home folder (HOME)" >&2; exit 1; }
vst3=$HOME/.vst3
lv2=$HOME/.lv2
bin=$HOME/.local/bin
share=$HOME/.local/share
record=$share/varno-tesselan/installed

uninstall() {
    [ -f "$record" ] || return 0
    while IFS= read -r path; do
        # Only what this script puts there.
        case "$path" in
            "$vst3"/*.vst3|"$lv2"/*.lv2|"$bin"/*|"$share"/applications/*|"$share"/icons/*|"$share"/man/*) rm -rf "$path" ;;
        esac
    done < "$record"
    rm -f "$record"
    rmdir "$share/varno-tesselan" 2> /dev/null || true
}

if [ "${1:-}" = "--uninstall" ]; then
    [ -f "$record" ] || { echo "Varno Tesselan is not installed in $HOME"; exit 0; }
    uninstall
    command -v update-desktop-database > /dev/null && update-desktop-database -q "$share/applications" 2> /dev/null || true
    echo "Removed Varno Tesselan from $vst3, $lv2, $bin and $share"
    exit 0
elif [ $# -gt 0 ]; then
    echo "usage: install.sh [--uninstall]" >&2
    exit 2
fi

uninstall
mkdir -p "$vst3" "$lv2" "$bin" "$share/applications" "$share/varno-tesselan"
: > "$record.part"
put() {  # put SOURCE TARGET: copies a file or folder and records it
    rm -rf "$2"
    cp -R "$1" "$2"
    printf '%s\n' "$2" >> "$record.part"
}
for bundle in "$here"/vst3/*.vst3; do put "$bundle" "$vst3/$(basename "$bundle")"; done
for bundle in "$here"/lv2/*.lv2; do put "$bundle" "$lv2/$(basename "$bundle")"; done
for program in "$here"/bin/*; do put "$program" "$bin/$(basename "$program")"; done
for entry in "$here"/share/applications/*.desktop; do
    target=$share/applications/$(basename "$entry")
    # Menus do not always search ~/.local/bin: the program by its full path.
    sed "s|^Exec=|Exec=$bin/|" "$entry" > "$target"
    printf '%s\n' "$target" >> "$record.part"
done
for icon in "$here"/share/icons/hicolor/*/apps/*.png; do
    size=$(basename "$(dirname "$(dirname "$icon")")")
    mkdir -p "$share/icons/hicolor/$size/apps"
    put "$icon" "$share/icons/hicolor/$size/apps/$(basename "$icon")"
done
mkdir -p "$share/man/man1"
for page in "$here"/share/man/man1/*; do put "$page" "$share/man/man1/$(basename "$page")"; done
mv "$record.part" "$record"
command -v update-desktop-database > /dev/null && update-desktop-database -q "$share/applications" 2> /dev/null || true

echo "Installed Varno Tesselan into $vst3, $lv2 and $bin (menu entries, icons and manual pages in $share)"
case ":$PATH:" in
    *":$bin:"*) ;;
    *) echo "Note: $bin is not on your PATH; log in again (Debian adds it when it exists) or add it." ;;
esac
missing=$(for program in "$bin"/velmar-render "$bin"/varno-tesselan-*; do ldd "$program" 2> /dev/null; done \
    | sed -n 's/^[[:space:]]*\([^ ]*\) => not found.*/\1/p' | sort -u | tr '\n' ' ')
if [ -n "$missing" ]; then
    echo "Note: these libraries are missing on this system: $missing"
    echo "      (README.txt names the Debian packages that hold them)"
fi
echo "To remove it again: $here/install.sh --uninstall"
