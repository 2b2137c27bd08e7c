#!/usr/bin/env bash
# The Linux archive from the staged tree (stage-linux.sh): the same bundles,
# programs, menu entries, icons and manual pages, with install.sh, which puts
# them into the user's own folders without root and takes them out again.
#
#   make-archive.sh BUILD STAGE OUT DEB
#
# Writes OUT/varno-tesselan-VERSION-linux-x86_64.tar.gz; its README.txt names
# the libraries it needs, as the Debian package DEB depends on them.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tools/release/editions.sh"

build=$(realpath "$1")
stage=$(realpath "$2")
out=$(realpath -m "$3")
deb=$(realpath "$4")
version=$(release_version "$build")
top=varno-tesselan-$version-linux-x86_64

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
folder=$work/$top
mkdir -p "$folder/share"
cp -a "$stage/usr/lib/vst3" "$folder/vst3"
cp -a "$stage/usr/lib/lv2" "$folder/lv2"
cp -a "$stage/usr/bin" "$folder/bin"
cp -a "$stage/usr/share/applications" "$stage/usr/share/icons" "$stage/usr/share/man" "$folder/share/"
install -m 0755 "$root/packaging/linux/install.sh" "$folder/install.sh"
install -m 0644 "$root/CHANGELOG.md" "$folder/CHANGELOG.md"

depends=$(dpkg-deb -f "$deb" Depends)
cat > "$folder/README.txt" <<README
Varno Tesselan $version for 64-bit Linux (x86-64)

  ./install.sh               installs, for you alone, without root:
                               VST3 plug-ins      ~/.vst3
                               LV2 plug-ins       ~/.lv2
                               programs and tools ~/.local/bin
                               menu entries, icons and manual pages in ~/.local/share
  ./install.sh --uninstall   removes all of it again

The stand-alone programs: $(for e in "${release_editions[@]}"; do printf '%s ' "$(release_program_name "$e")"; done)
The tools: velmar-render (runs a sound file through an edition) and
velmar-measure (measures an edition); see their manual pages.

Hosts (REAPER, Bitwig Studio, Ardour, Carla, ...) find the plug-ins after a
rescan. The programs need these Debian 12 packages (install.sh tells you when
a library is missing):

  $depends

On Debian 12 the package varno-tesselan_${version}_amd64.deb installs
everything system-wide with its dependencies instead.
README

mkdir -p "$out"
# Owner and times fixed, names sorted: the same archive from the same files.
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$(stat -c %Y "$root/CHANGELOG.md")" \
    -C "$work" -cf - "$top" | gzip -n > "$out/$top.tar.gz"
