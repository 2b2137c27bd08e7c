#!/usr/bin/env bash
# Cross-builds the 64-bit Windows VST3 modules with MinGW-w64 and puts each
# edition's bundle folder, and a zip of them all, into dist/windows.
#
#   bash tools/build-windows.sh                      every edition
#   bash tools/build-windows.sh --editions "Mireth;Master" --no-dist
#
# Installs what it needs from Debian (as root, or through sudo). The static PNG
# and JPEG libraries are built once from Debian's own source packages into
# build-windows/deps; the modules and the Windows test host are built in
# build-windows/modules (set VELMAR_WINDOWS_BUILD to use another folder).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

editions="Master;Gorm;Vessa;Lumo;Krisp;Mireth"
dist=1
while [ $# -gt 0 ]; do
    case "$1" in
        --editions) editions=$2; shift 2 ;;
        --no-dist) dist=0; shift ;;
        *) echo "build-windows.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done

build=$(realpath -m "${VELMAR_WINDOWS_BUILD:-build-windows}")
deps=$build/deps
sysroot=$deps/sysroot
toolchain=$root/cmake/MinGW-w64-x86_64.cmake

# --- Packages ----------------------------------------------------------------
packages=(
    g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
    wine64 xvfb xauth dpkg-dev zip nsis
    cmake ninja-build ccache juce-modules-source
)
bash tools/install-packages.sh "${packages[@]}"

# --- Static PNG and JPEG libraries, from Debian's source packages -------------
build_dependencies() {
    rm -rf "$deps"
    mkdir -p "$deps/apt/parts" "$deps/apt/lists/partial" "$deps/apt/cache/archives/partial" "$deps/src" "$sysroot"

    # A private APT configuration with deb-src entries for the machine's own
    # Debian sources; the machine's configuration is left as it is.
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -e "$file" ] || continue
        sed -E 's/^Types:.*/Types: deb-src/' "$file" > "$deps/apt/parts/$(basename "$file")"
    done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -e "$file" ] || continue
        sed -nE 's/^deb[[:space:]]/deb-src /p' "$file" > "$deps/apt/parts/$(basename "$file")"
    done
    cat > "$deps/apt/apt.conf" <<EOF
Dir::Etc::SourceList "/dev/null";
Dir::Etc::SourceParts "$deps/apt/parts";
Dir::State::Lists "$deps/apt/lists";
Dir::Cache "$deps/apt/cache";
EOF
    export APT_CONFIG=$deps/apt/apt.conf
    apt-get update -q > "$deps/apt/update.log" 2>&1 || { cat "$deps/apt/update.log"; exit 1; }
    # The newest version first; if a mirror lacks it (security updates' source
    # files are not always there), the release's own version.
    local codename package
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    for package in libpng1.6 libjpeg-turbo; do
        (cd "$deps/src" && { apt-get source -q --download-only "$package" \
            || { [ -n "$codename" ] && apt-get source -q --download-only "$package/$codename"; }; }) \
            >> "$deps/apt/source.log" 2>&1 || { cat "$deps/apt/source.log"; exit 1; }
    done
    unset APT_CONFIG
    (cd "$deps/src" && for dsc in *.dsc; do dpkg-source -q -x "$dsc"; done) > "$deps/unpack.log" 2>&1 \
        || { cat "$deps/unpack.log"; exit 1; }

    local common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain"
                  -DCMAKE_INSTALL_PREFIX="$sysroot" -DCMAKE_POSITION_INDEPENDENT_CODE=ON)
    local png jpeg
    png=$(find "$deps/src" -maxdepth 1 -type d -name 'libpng1.6-*' | head -n 1)
    jpeg=$(find "$deps/src" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)

    cmake -S "$png" -B "$deps/build-png" "${common[@]}" -DZLIB_ROOT=/usr/x86_64-w64-mingw32 \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON > "$deps/png.log" 2>&1 \
        && nice -n 10 ninja -C "$deps/build-png" -j2 install >> "$deps/png.log" 2>&1 \
        || { cat "$deps/png.log"; exit 1; }

    cmake -S "$jpeg" -B "$deps/build-jpeg" "${common[@]}" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF > "$deps/jpeg.log" 2>&1 \
        && nice -n 10 ninja -C "$deps/build-jpeg" -j2 install >> "$deps/jpeg.log" 2>&1 \
        || { cat "$deps/jpeg.log"; exit 1; }

    # The framework's JPEG glue includes jpeglib.h with JPEG_INTERNALS defined
    # and expects the type boolean to be declared.
    cp "$jpeg/jpegint.h" "$sysroot/include/"
    sed -i 's/#ifndef __RPCNDR_H__/#if 1/' "$sysroot/include/jconfig.h"
    touch "$sysroot/.complete"
}

if [ ! -e "$sysroot/.complete" ]; then
    echo "Building the static PNG and JPEG libraries for Windows into $deps"
    build_dependencies
fi

# --- The modules ---------------------------------------------------------------
modules=$build/modules
cmake -S . -B "$modules" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELMAR_WINDOWS_SYSROOT="$sysroot" \
    -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 \
    -DVELMAR_EDITIONS="$editions" -DVELMAR_BUILD_TESTS=OFF -DVELMAR_BUILD_BENCHMARKS=OFF \
    > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }

targets=(velmar-vst3-host)
IFS=';' read -r -a edition_list <<< "$editions"
for edition in "${edition_list[@]}"; do
    targets+=("Velmar${edition}_VST3")
done
nice -n 10 ninja -C "$modules" -j2 "${targets[@]}"

[ "$dist" -eq 1 ] || exit 0

# --- dist/windows ----------------------------------------------------------------
out=$root/dist/windows
rm -rf "$out"
mkdir -p "$out"
for edition in "${edition_list[@]}"; do
    cp -r "$modules/Velmar${edition}_artefacts/Release/VST3/"*.vst3 "$out/"
done
(cd "$out" && zip -q -r -X "Varno Tesselan VST3 Windows x64.zip" ./*.vst3)
echo "Windows modules in $out:"
ls -1 "$out"
