#!/usr/bin/env bash
# The Debian package installed with apt on this machine, as a user installs
# it: the render tool finds an edition by name in /usr/lib/vst3 and renders
# the demo exactly as the build's bundle does, the tools answer --version,
# every menu entry starts an installed program with an installed icon, a
# Standalone program opens its window (screenshot kept in WORK), and after
# removal none of the package's files is left.
#
#   deb_install_test.sh WORK BUILD_MIRETH_VST3
#
# Needs root (apt); skipped otherwise, and when the package is already
# installed here (a user's installation is not touched).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(realpath "$1") build_mireth=$(realpath "$2")
package=varno-tesselan

[ "$(id -u)" -eq 0 ] || { echo "SKIPPED: installing a package needs root"; exit 77; }
if dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q "install ok installed"; then
    echo "SKIPPED: $package is already installed on this machine; not touching it"; exit 77
fi
deb=$(ls "$work"/out/*.deb)
version=$(dpkg-deb -f "$deb" Version)
test_dir=$work/install-test
rm -rf "$test_dir"
mkdir -p "$test_dir/home"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

apt_get() { env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=600 "$@"; }

if ! apt_get install --no-install-recommends "$deb" > "$test_dir/apt-install.log" 2>&1; then
    cat "$test_dir/apt-install.log"; echo "FAIL apt-get install"; exit 1
fi
trap 'dpkg-query -W "$package" > /dev/null 2>&1 && apt_get purge "$package" > /dev/null 2>&1' EXIT
dpkg -L "$package" > "$test_dir/files"
echo "installed $package $version: $(wc -l < "$test_dir/files") paths"

# --- the render tool, an edition by name from the system folder ------------------
[ ! -e "/usr/local/lib/vst3/Varno Tesselan Mireth.vst3" ] \
    || fail "a Mireth bundle in /usr/local/lib/vst3 would be found before the package's"
(cd "$test_dir" && HOME=$test_dir/home env -u VST3_PATH velmar-render --plugin Mireth --set ignite=0.8 --bits 32 \
    --out installed.wav > render.log 2>&1) || { cat "$test_dir/render.log"; fail "velmar-render --plugin Mireth"; }
cat "$test_dir/render.log"
grep -q '^plug-in: Varno Tesselan Mireth (VST3)' "$test_dir/render.log" || fail "the render tool did not load Mireth's VST3"
# The installed (stripped) module renders what the build's module renders.
(cd "$test_dir" && HOME=$test_dir/home velmar-render --plugin "$build_mireth" --set ignite=0.8 --bits 32 \
    --out built.wav > /dev/null 2>&1) || fail "velmar-render with the build's bundle"
cmp -s "$test_dir/installed.wav" "$test_dir/built.wav" || fail "installed and built Mireth render differently"
for tool in velmar-render velmar-measure; do
    [ "$($tool --version 2>&1)" = "$tool $version" ] || fail "$tool --version: $($tool --version 2>&1)"
    man -w "$tool" 2> /dev/null | grep -q "^/usr/share/man/man1/$tool.1.gz$" || fail "no manual page for $tool"
done

# --- menu entries: each starts an installed program with an installed icon ----------
entries=0
for entry in /usr/share/applications/varno-tesselan-*.desktop; do
    [ -e "$entry" ] || continue
    entries=$((entries + 1))
    exec=$(sed -n 's/^Exec=//p' "$entry"); icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -x "/usr/bin/$exec" ] || fail "$entry: Exec=$exec is not an installed program"
    ls /usr/share/icons/hicolor/*/apps/"$icon".png > /dev/null 2>&1 || fail "$entry: no icon $icon"
    man -w "$exec" > /dev/null 2>&1 || fail "no manual page for $exec"
done
[ $entries -eq 6 ] || fail "$entries menu entries instead of 6"

# --- a Standalone program shows its window ------------------------------------------
HOME=$test_dir/home bash "$root/tools/release/show-window.sh" "$test_dir/standalone" "Varno Tesselan Mireth" \
    varno-tesselan-mireth > "$test_dir/screenshot.txt"
if grep -qF '"Varno Tesselan Mireth"' "$test_dir/standalone/windows.txt"; then
    grep -F '"Varno Tesselan Mireth"' "$test_dir/standalone/windows.txt" | head -n 1
    colours=$(sed -n 's/ colours on screen//p' "$test_dir/screenshot.txt")
    echo "screenshot: $test_dir/standalone/screen.png ($colours colours)"
    # The editor's pictures, not an empty window.
    [ "${colours:-0}" -gt 1000 ] || fail "the window shows hardly anything ($colours colours)"
else
    cat "$test_dir/standalone/program.log"; fail "varno-tesselan-mireth showed no window"
fi

# --- removal leaves nothing -----------------------------------------------------------
apt_get purge "$package" > "$test_dir/apt-remove.log" 2>&1 || { cat "$test_dir/apt-remove.log"; fail "apt-get purge"; }
left=0
while IFS= read -r path; do
    # Folders that other packages share (/usr/bin, /usr/share/...) stay.
    if [ -e "$path" ] || [ -L "$path" ]; then
        if [ ! -d "$path" ] || [[ "$path" == *.vst3* ]] || [[ "$path" == *.lv2* ]] || [[ "$path" == */doc/$package ]]; then
            echo "left behind: $path"; left=$((left + 1))
        fi
    fi
done < "$test_dir/files"
[ $left -eq 0 ] || fail "$left paths left after removal"
ls /usr/lib/vst3 /usr/lib/lv2 2> /dev/null | grep -i 'varno' && fail "bundles left in the system folders"
dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q "install ok installed" && fail "$package still known to dpkg"

[ $failures -eq 0 ] && echo "installed, used and removed $package $version"
exit $failures
