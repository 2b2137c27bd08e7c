#!/usr/bin/env bash
# Lays out the Linux release's files from a build, as they are installed under
# /usr: the six editions' VST3 and LV2 bundles, their Standalone programs
# under names without spaces, each with a desktop entry and icons, and the
# render and measuring tools, each with a manual page. Binaries are stripped.
# The Debian package and the archive are both made from this tree.
#
#   stage-linux.sh BUILD STAGE
#
# BUILD is a configured and built Release folder (bash tools/build.sh);
# STAGE is made anew and receives usr/...
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tools/release/editions.sh"

build=$(realpath "$1")
stage=$(realpath -m "$2")
version=$(release_version "$build")
# The date of this version's entry in CHANGELOG.md, for the manual pages.
date=$(sed -nE "s/^## $(printf '%s' "$version" | sed 's/\./\\./g') \(([0-9]{4}-[0-9]{2}-[0-9]{2})\).*/\1/p" "$root/CHANGELOG.md")
[ -n "$date" ] || { echo "stage-linux.sh: CHANGELOG.md has no entry \"## $version (YYYY-MM-DD)\"" >&2; exit 1; }

rm -rf "$stage"
usr=$stage/usr
mkdir -p "$usr/bin" "$usr/lib/vst3" "$usr/lib/lv2" "$usr/share/applications" "$usr/share/man/man1" "$usr/share/icons/hicolor"

strip_library() { strip --strip-unneeded --remove-section=.comment --remove-section=.note "$1"; chmod 0644 "$1"; }
strip_program() { strip --remove-section=.comment --remove-section=.note "$1"; chmod 0755 "$1"; }

# Plain files 0644, folders 0755, whatever the build's umask was.
normalise_modes() { find "$1" -type d -exec chmod 0755 {} +; find "$1" -type f -exec chmod 0644 {} +; }

for edition in "${release_editions[@]}"; do
    name=$(release_plugin_name "$edition")
    program=$(release_program_name "$edition")
    products=$build/Velmar${edition}_artefacts/Release
    for part in "VST3/$name.vst3" "LV2/$name.lv2" "Standalone/$name"; do
        [ -e "$products/$part" ] || { echo "stage-linux.sh: $products/$part is missing (build first)" >&2; exit 1; }
    done

    cp -r "$products/VST3/$name.vst3" "$usr/lib/vst3/"
    cp -r "$products/LV2/$name.lv2" "$usr/lib/lv2/"
    normalise_modes "$usr/lib/vst3/$name.vst3"
    normalise_modes "$usr/lib/lv2/$name.lv2"
    while IFS= read -r -d '' library; do strip_library "$library"; done \
        < <(find "$usr/lib/vst3/$name.vst3" "$usr/lib/lv2/$name.lv2" -name '*.so' -print0)

    cp "$products/Standalone/$name" "$usr/bin/$program"
    strip_program "$usr/bin/$program"

    cat > "$usr/share/applications/$program.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=$name
GenericName=Mastering Finisher
Comment=Mastering finisher: $(release_edition_summary "$edition" | sed -E 's/^"[a-z]+": //')
Exec=$program
Icon=$program
Terminal=false
Categories=AudioVideo;Audio;
Keywords=audio;mastering;effect;saturation;
DESKTOP
    chmod 0644 "$usr/share/applications/$program.desktop"
done

for tool in render measure; do
    cp "$build/tools/$tool/velmar-$tool" "$usr/bin/"
    strip_program "$usr/bin/velmar-$tool"
done

# Manual pages: one each for the tools, one for the six programs (the other
# five names link to it).
man_page() {
    sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$date/g" "$root/packaging/man/$1.1.in" | gzip -9n > "$usr/share/man/man1/$2.1.gz"
}
man_page velmar-render velmar-render
man_page velmar-measure velmar-measure
first=$(release_program_name "${release_editions[0]}")
man_page varno-tesselan "$first"
for edition in "${release_editions[@]:1}"; do
    ln -s "$first.1.gz" "$usr/share/man/man1/$(release_program_name "$edition").1.gz"
done

/usr/bin/python3 "$root/tools/release/make_icons.py" "$root/resources" "$usr/share/icons/hicolor"
normalise_modes "$usr/share"
