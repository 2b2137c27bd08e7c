#!/usr/bin/env bash
# One check of the Windows Mireth and Velmar Master modules under Wine, with
# the Linux modules of the same source as the reference.
#
#   windows_module_test.sh CHECK LINUX_HOST LINUX_MIRETH LINUX_MASTER WINDOWS_BUILD WORK
#
#   module   exports, imported DLLs (Windows' own only) and version resource
#   factory  both modules load, and their factories report the right classes
#   output   the same signal and settings give the Linux modules' output, at
#            several block sizes and on each code path of the Windows module
#   state    a state saved on Windows restores on Linux, and the other way
#   editor   the editor opens, resizes and closes (under Xvfb)
#
# Exit 77 (skipped) when Wine or the Windows build is missing.
set -Eeuo pipefail

check=$1 linux_host=$2 linux_mireth=$3 linux_master=$4 windows_build=$5 work=$6

skip() { echo "SKIPPED: $*"; exit 77; }

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[ -x "$wine" ] || wine=$(command -v wine64 || true)
[ -n "$wine" ] && [ -x "$wine" ] || skip "Wine (Debian package wine64) is not installed"
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || true)

modules=$windows_build/modules
windows_host=$modules/tests/windows/host/velmar-vst3-host.exe
windows_mireth="$modules/VelmarMireth_artefacts/Release/VST3/Varno Tesselan Mireth.vst3"
windows_master="$modules/VelmarMaster_artefacts/Release/VST3/Varno Tesselan Velmar Master.vst3"
for file in "$windows_host" "$windows_mireth" "$windows_master"; do
    [ -e "$file" ] || skip "no Windows build at $file (run: bash tools/build-windows.sh --editions \"Mireth;Master\" --no-dist)"
done

rm -rf "$work"
mkdir -p "$work"

# A step that fails stops the check: say which one, with its status and the
# end of the newest log, since the work folder is gone with a CI machine.
# (The trap runs inside the failed command's redirections: it writes to a
# copy of the script's own output.)
exec 3>&1
trap 'code=$?; { echo "failed with status $code: $BASH_COMMAND"
      newest=$(ls -t "$work"/*.log 2> /dev/null | head -n 1 || true)
      [ -z "$newest" ] || { echo "--- end of $newest"; tail -n 20 "$newest"; }; } >&3 2>&1' ERR

export WINEPREFIX=$windows_build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -e "$WINEPREFIX/system.reg" ]; then
    echo "Creating the Wine prefix $WINEPREFIX"
    "$wine" wineboot --init > "$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; exit 1; }
    "$wineserver" -w || true
fi

# A Linux path as the Windows program sees it (Wine maps / to drive Z:).
win() { printf 'Z:%s' "$1" | tr / '\\'; }

windows() {
    local args=() a
    for a in "$@"; do
        case "$a" in
            /*) args+=("$(win "$a")") ;;
            *) args+=("$a") ;;
        esac
    done
    "$wine" "$windows_host" "${args[@]}"
}
linux() { "$linux_host" "$@"; }

# Settings that move every part of each edition's chain.
mireth_settings=(--set ignite=0.8)
master_settings=(--set in=3 --set weight=0.4 --set ignite=0.6 --set heat=0.5 --set air=0.45
                 --set punch=0.5 --set out=-1.5 --set limiter_enabled=1 --set limiter_threshold=-6
                 --set limiter_ceiling=-1 --set limiter_true_peak=1)

# The modules and settings of one edition: lin, win_module, settings.
edition() {
    case "$1" in
        mireth) lin=$linux_mireth win_module=$windows_mireth settings=("${mireth_settings[@]}") ;;
        master) lin=$linux_master win_module=$windows_master settings=("${master_settings[@]}") ;;
    esac
}

# Largest difference between two raw float files, and the count of samples
# that differ at all.
compare() {
    /usr/bin/python3 - "$1" "$2" <<'EOF'
import sys, numpy as np
a = np.fromfile(sys.argv[1], dtype='<f4'); b = np.fromfile(sys.argv[2], dtype='<f4')
if a.size != b.size or a.size == 0:
    print(f"lengths differ: {a.size} and {b.size}"); sys.exit(1)
if not (np.isfinite(a).all() and np.isfinite(b).all()):
    print("output not finite"); sys.exit(1)
d = np.abs(a.astype(np.float64) - b.astype(np.float64))
print(f"{a.size} samples, {int(np.count_nonzero(d))} differ, largest difference {d.max():.3g}, peak {np.abs(a).max():.3f}")
EOF
}

# Bit for bit: the two platforms' modules run the same float arithmetic in
# the same order; only the maths library could tell them apart.
same() {
    local report
    report=$(compare "$1" "$2") || { echo "$3: $report"; return 1; }
    echo "$3: $report"
    cmp -s "$1" "$2" || { echo "$3: not bit for bit"; return 1; }
}

linux signal "$work/signal.raw"

# Windows' own DLLs, which a module may import; anything else (the MinGW
# runtime, a PNG or zlib DLL) would have to be shipped with it.
system_dlls="kernel32 user32 gdi32 ole32 oleaut32 shell32 shlwapi comdlg32 advapi32 imm32 winmm version
             wininet ws2_32 wsock32 rpcrt4 dxgi d2d1 dwrite opengl32 msvcrt comctl32 uxtheme dwmapi"

module_binary() { printf '%s/Contents/x86_64-win/%s' "$1" "$(basename "$1")"; }

case "$check" in
module)
    objdump=$(command -v x86_64-w64-mingw32-objdump || true)
    [ -n "$objdump" ] || skip "x86_64-w64-mingw32-objdump (Debian package binutils-mingw-w64-x86-64) is not installed"
    status=0
    for module in "$windows_mireth" "$windows_master"; do
        name=$(basename "$module" .vst3)
        "$objdump" -p "$(module_binary "$module")" > "$work/$name.objdump"
        for export in GetPluginFactory InitDll ExitDll; do
            sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' "$work/$name.objdump" | grep -Eq "[[:space:]]$export\$" \
                || { echo "$name: no export $export"; status=1; }
        done
        imports=$(sed -nE 's/^[[:space:]]*DLL Name: (.*)$/\1/p' "$work/$name.objdump" | tr '[:upper:]' '[:lower:]' | sort -u)
        echo "$name imports: $(echo $imports)"
        for dll in $imports; do
            case " $(echo $system_dlls) " in
                *" ${dll%.dll} "*) ;;
                *) echo "$name: imports $dll, which Windows does not provide"; status=1 ;;
            esac
        done
        windows version "$module" | tr -d '\r' > "$work/$name.version"
        cat "$work/$name.version"
        printf 'FileVersion=1.0.0.0\nProductVersion=1.0.0.0\nCompanyName: Varno\nFileDescription: %s\nProductName: %s\nFileVersion: 1.0\nProductVersion: 1.0\n' \
            "$name" "$name" | diff - "$work/$name.version" || { echo "$name: wrong version resource"; status=1; }
    done
    exit $status
    ;;
factory)
    windows check "$windows_mireth" "Varno Tesselan Mireth" VTmr
    windows check "$windows_master" "Varno Tesselan Velmar Master" VTms
    # The reference: the same check passes on the Linux modules.
    linux check "$linux_mireth" "Varno Tesselan Mireth" VTmr
    linux check "$linux_master" "Varno Tesselan Velmar Master" VTms
    # A wrong expectation must be caught.
    if windows check "$windows_mireth" "Varno Tesselan Mireth" VTms > /dev/null 2>&1; then
        echo "the factory check accepts a wrong plug-in code"; exit 1
    fi
    ;;
output)
    # Each block size the signal tests use, with the Windows module on each
    # of its code paths: the AVX2 one where this processor has it (the
    # default) and the plain x86-64 one (forced), against the Linux module.
    grep -q '\bavx2\b' /proc/cpuinfo && paths="default plain" || paths="plain"
    status=0
    for edition in mireth master; do
        edition "$edition"
        # The settings must change the sound, or the comparison proves little.
        linux process "$lin" --in "$work/signal.raw" --out "$work/$edition-plain.raw" > /dev/null
        for block in 512 300 77 1024 5; do
            linux process "$lin" --in "$work/signal.raw" --out "$work/$edition-linux-$block.raw" --block "$block" \
                "${settings[@]}" > "$work/$edition-linux-$block.log"
            if cmp -s "$work/$edition-linux-$block.raw" "$work/$edition-plain.raw"; then
                echo "$edition: the settings did not change the output"; status=1
            fi
            for path in $paths; do
                forced=()
                [ "$path" = default ] || forced=(VELMAR_SIGNAL_CORE="$path")
                env "${forced[@]}" "$wine" "$windows_host" process "$(win "$win_module")" --in "$(win "$work/signal.raw")" \
                    --out "$(win "$work/$edition-windows-$path-$block.raw")" --block "$block" "${settings[@]}" \
                    > "$work/$edition-windows-$path-$block.log"
                same "$work/$edition-linux-$block.raw" "$work/$edition-windows-$path-$block.raw" \
                    "$edition Windows ($path path, $block-sample blocks) against Linux" || status=1
            done
        done
    done
    exit $status
    ;;
state)
    status=0
    for edition in mireth master; do
        edition "$edition"
        # Each platform renders with the settings and saves its state ...
        linux process "$lin" --in "$work/signal.raw" --out "$work/$edition-linux.raw" "${settings[@]}" \
            --save-state "$work/$edition-linux.state" > /dev/null
        windows process "$win_module" --in "$work/signal.raw" --out "$work/$edition-windows.raw" "${settings[@]}" \
            --save-state "$work/$edition-windows.state" > /dev/null
        # ... and the other platform, given only that state, sounds the same.
        linux process "$lin" --in "$work/signal.raw" --out "$work/$edition-linux-restored.raw" \
            --load-state "$work/$edition-windows.state" > "$work/$edition-linux-restored.log"
        windows process "$win_module" --in "$work/signal.raw" --out "$work/$edition-windows-restored.raw" \
            --load-state "$work/$edition-linux.state" > "$work/$edition-windows-restored.log"
        same "$work/$edition-linux.raw" "$work/$edition-linux-restored.raw" "$edition Windows state on Linux" || status=1
        same "$work/$edition-windows.raw" "$work/$edition-windows-restored.raw" "$edition Linux state on Windows" || status=1
        # The restored parameters read back the same through both controllers.
        if ! diff <(grep '^parameter' "$work/$edition-linux-restored.log") \
                  <(grep '^parameter' "$work/$edition-windows-restored.log" | tr -d '\r'); then
            echo "$edition: restored parameters differ"; status=1
        fi
        grep '^parameter' "$work/$edition-linux-restored.log"
    done
    exit $status
    ;;
editor)
    command -v xvfb-run > /dev/null || skip "xvfb-run (Debian package xvfb) is not installed"
    # A wineserver started without a display cannot open windows later.
    [ -z "$wineserver" ] || "$wineserver" -k 2> /dev/null || true
    [ -z "$wineserver" ] || "$wineserver" -w || true
    for module in "$windows_mireth" "$windows_master"; do
        xvfb-run -a -s "-screen 0 2560x1440x24" "$wine" "$windows_host" editor "$(win "$module")"
        "$wineserver" -w || true
    done
    ;;
*)
    echo "unknown check $check"; exit 2 ;;
esac
