#!/usr/bin/env bash
# Makes a release of the checkout into dist/ (emptied first), every file
# named with the version set in CMakeLists.txt:
#
#   varno-tesselan_VERSION_amd64.deb                  Debian package (apt install ./...)
#   varno-tesselan-VERSION-linux-x86_64.tar.gz        archive with install.sh for ~/.vst3, ~/.lv2, ~/.local/bin
#   varno-tesselan-VERSION-windows-x64-setup.exe      Windows installer (NSIS), editions to choose
#   varno-tesselan-VERSION-windows-x64-vst3.zip       the Windows bundle folders
#   varno-tesselan-VERSION-SHA256SUMS                 SHA-256 of the above
#
#   bash tools/release.sh            build (reusing build/ and build-windows/) and package
#   bash tools/release.sh --verify   also install the Debian package into a fresh
#                                    minimal Debian 12 made with debootstrap and
#                                    render there, and check the full Windows
#                                    installer under Wine
#
# Installs what it needs from Debian (as root, or through sudo).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. tools/release/editions.sh
started=$(date +%s)

verify=0
case "${1:-}" in
    "") ;;
    --verify) verify=1 ;;
    *) echo "usage: release.sh [--verify]" >&2; exit 2 ;;
esac

packages=(lintian dpkg-dev binutils zip nsis xvfb xauth x11-utils python3-pil)
[ $verify -eq 0 ] || packages+=(debootstrap)
bash tools/install-packages.sh "${packages[@]}"

step() { echo "=== $* ($(( $(date +%s) - started )) s)"; }

step "Linux build"
bash tools/setup.sh
bash tools/build.sh
step "Windows build, every edition"
bash tools/build-windows.sh --no-dist
modules=$root/build-windows/modules

version=$(release_version build)
[ "$(release_version "$modules")" = "$version" ] || { echo "release.sh: the Windows build is not at version $version" >&2; exit 1; }

work=$root/build/release
rm -rf dist "$work"
mkdir -p dist "$work"

step "Debian package"
bash tools/release/stage-linux.sh build "$work/stage"
bash tools/release/make-deb.sh build "$work/stage" dist
deb=dist/varno-tesselan_${version}_amd64.deb
lintian --allow-root --tag-display-limit 0 --display-info "$deb" > "$work/lintian.log" 2>&1 || true
if grep -q '^E: ' "$work/lintian.log"; then
    cat "$work/lintian.log"; echo "release.sh: lintian reports errors" >&2; exit 1
fi
echo "lintian: no errors, $(grep -c '^W: ' "$work/lintian.log" || true) warnings; tags (build/release/lintian.log):"
sed -nE 's/^([EWIP]): [^ ]+ ([^ ]+).*/\1 \2/p' "$work/lintian.log" | sort | uniq -c | sort -rn

step "Linux archive"
bash tools/release/make-archive.sh build "$work/stage" dist "$deb"

step "Windows installer and zip"
bash tools/release/make-windows-release.sh "$modules" dist

(cd dist && sha256sum -- * > "varno-tesselan-$version-SHA256SUMS")
step "Release $version in dist/"
ls -l dist

if [ $verify -eq 1 ]; then
    step "Fresh Debian 12 with the package"
    bash tools/release/verify-fresh-system.sh "$deb"
    step "The full Windows installer under Wine"
    bash tests/release/windows_installer_test.sh "$modules" "$work/windows-check" \
        build/tests/windows/host/velmar-vst3-host build "dist/varno-tesselan-$version-windows-x64-setup.exe"
fi
step "Done"
