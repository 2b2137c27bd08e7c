#!/usr/bin/env bash
# The Windows installer under Wine, in a Wine prefix of its own made afresh:
#  - silent install of one edition puts exactly that bundle into the 64-bit
#    Common Files VST3 folder;
#  - silent install of two editions puts exactly those two there, and the
#    uninstall entry (publisher, version, size) into the registry;
#  - the project's Windows VST3 host loads each installed module and
#    processes, with the output of the Linux module of the same source;
#  - silent uninstall leaves neither files nor the registry entry.
#
#   windows_installer_test.sh MODULES WORK LINUX_HOST LINUX_BUILD [INSTALLER]
#
# Without INSTALLER one is made from the editions built in MODULES (at least
# two). Exit 77 (skipped) without Wine, NSIS or the Windows build.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tools/release/editions.sh"
modules=$(realpath "$1") work=$(realpath -m "$2") linux_host=$(realpath "$3") linux_build=$(realpath "$4")
installer=${5:+$(realpath "$5")}

skip() { echo "SKIPPED: $*"; exit 77; }
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[ -x "$wine" ] || skip "Wine (Debian package wine64) is not installed"
windows_host=$modules/tests/windows/host/velmar-vst3-host.exe
[ -e "$windows_host" ] || skip "no Windows build in $modules (bash tools/build-windows.sh)"

built=()
for edition in "${release_editions[@]}"; do
    name=$(release_plugin_name "$edition")
    [ -f "$modules/Velmar${edition}_artefacts/Release/VST3/$name.vst3/Contents/x86_64-win/$name.vst3" ] && built+=("$edition")
done
[ ${#built[@]} -ge 2 ] || skip "fewer than two editions built for Windows in $modules"

rm -rf "$work"
mkdir -p "$work"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

if [ -z "$installer" ]; then
    command -v makensis > /dev/null || skip "makensis (Debian package nsis) is not installed"
    bash "$root/tools/release/make-windows-release.sh" "$modules" "$work/out" "$(IFS=';'; echo "${built[*]}")" || exit 1
    installer=$(ls "$work"/out/*-setup.exe)
fi
version=$(release_version "$modules")
echo "$(basename "$installer"): $(du -h "$installer" | cut -f1), editions built: ${built[*]}"

export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
"$wine" wineboot --init > "$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; echo "FAIL wineboot"; exit 1; }
"$wineserver" -w
trap '"$wineserver" -k 2> /dev/null || true' EXIT

vst3=$WINEPREFIX/drive_c/Program\ Files/Common\ Files/VST3
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Varno Tesselan'
win() { printf 'Z:%s' "$1" | tr / '\\'; }
installed() { ls "$vst3" 2> /dev/null | sort | tr '\n' ';'; }
expect() { for e in "$@"; do printf '%s.vst3;' "$(release_plugin_name "$e")"; done | tr ';' '\n' | sort | grep -v '^$' | tr '\n' ';'; }

# Both run to their end before the next step: wait for the prefix's server.
install() { "$wine" "$(win "$installer")" /S "$@"; "$wineserver" -w; }
uninstall() {
    "$wine" 'C:\Program Files\Varno Tesselan\uninstall.exe' /S; "$wineserver" -w
}
registry() { "$wine" reg query "$key" /v "$1" 2> /dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"; }

first=${built[0]} second=${built[1]}
one_of=$(printf '%s' "$first")
two_of="$first,$second"

# --- one edition --------------------------------------------------------------------
install "/EDITIONS=$one_of"
[ "$(installed)" = "$(expect "$first")" ] || fail "/EDITIONS=$one_of installed: $(installed)"
uninstall
[ -z "$(installed)" ] || fail "uninstall left: $(installed)"

# --- two editions --------------------------------------------------------------------
install "/EDITIONS=$two_of"
echo "installed: $(installed)"
[ "$(installed)" = "$(expect "$first" "$second")" ] || fail "/EDITIONS=$two_of installed: $(installed)"
for value in DisplayName Publisher DisplayVersion EstimatedSize UninstallString QuietUninstallString; do
    echo "  $value = $(registry $value)"
done
[ "$(registry DisplayName)" = "Varno Tesselan" ] || fail "DisplayName"
[ "$(registry Publisher)" = "Varno" ] || fail "Publisher"
[ "$(registry DisplayVersion)" = "$version" ] || fail "DisplayVersion is not $version"
size_kib=$(( $(registry EstimatedSize) ))
bundles_kib=$(du -sk "$vst3" | cut -f1)
# The size counts the bundles (and the uninstaller): within 10 % of them.
[ "$size_kib" -ge $((bundles_kib * 9 / 10)) ] && [ "$size_kib" -le $((bundles_kib * 12 / 10 + 1024)) ] \
    || fail "EstimatedSize $size_kib KiB for $bundles_kib KiB of bundles"

# The installed modules load and process as the Linux modules of the same
# source, with the edition's own knob turned (Master: Gorm's).
knob() { case "$1" in Master|Gorm) echo weight ;; Vessa) echo heat ;; Lumo) echo air ;; Krisp) echo punch ;; Mireth) echo ignite ;; esac; }
"$linux_host" signal "$work/signal.raw"
for edition in "$first" "$second"; do
    name=$(release_plugin_name "$edition")
    setting="$(knob "$edition")=0.7"
    "$wine" "$windows_host" process "$(win "$vst3/$name.vst3")" --in "$(win "$work/signal.raw")" \
        --out "$(win "$work/$edition-windows.raw")" --set "$setting" > "$work/$edition-windows.log" 2>&1 \
        || { cat "$work/$edition-windows.log"; fail "$edition: the installed module did not process"; continue; }
    "$linux_host" process "$linux_build/Velmar${edition}_artefacts/Release/VST3/$name.vst3" --in "$work/signal.raw" \
        --out "$work/$edition-linux.raw" --set "$setting" > /dev/null 2>&1 || fail "$edition: the Linux module did not process"
    if cmp -s "$work/$edition-windows.raw" "$work/$edition-linux.raw"; then
        echo "$edition: the installed module's output is the Linux module's, bit for bit ($(stat -c %s "$work/$edition-windows.raw") bytes)"
    else
        fail "$edition: the installed module's output differs from the Linux module's"
    fi
done

uninstall
[ -z "$(installed)" ] || fail "uninstall left: $(installed)"
[ ! -e "$WINEPREFIX/drive_c/Program Files/Varno Tesselan" ] || fail "uninstall left the program folder"
"$wine" reg query "$key" > /dev/null 2>&1 && fail "uninstall left the registry entry"

[ $failures -eq 0 ] && echo "installed, used and uninstalled silently under Wine"
exit $failures
