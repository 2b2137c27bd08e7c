#!/usr/bin/env bash
# Installs everything the build, the tests and the tools need, from Debian's
# packages. Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config git
    juce-modules-source lv2-dev
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    libfreetype-dev libfontconfig-dev libasound2-dev libx11-dev libxext-dev
    libxinerama-dev libxrandr-dev libxcursor-dev libgl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth x11-utils fonts-liberation
    libebur128-dev clang libclang-rt-14-dev
    lintian dpkg-dev
    python3 python3-pil python3-numpy python3-matplotlib
)

bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"
