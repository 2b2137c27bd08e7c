#!/usr/bin/env bash
# The Linux archive as a user without root uses it: unpacked anywhere,
# install.sh puts every bundle, program, menu entry, icon and manual page
# into the home folder, the installed render tool finds the edition in
# ~/.vst3, a second install replaces the first, and --uninstall leaves no
# file behind (nor touches files of the user's own).
#
#   archive_test.sh BUILD WORK
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1 work=$2
test_dir=$work/archive-test
rm -rf "$test_dir"
mkdir -p "$test_dir/out" "$test_dir/home" "$test_dir/unpacked"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

bash "$root/tools/release/make-archive.sh" "$build" "$work/stage" "$test_dir/out" "$(ls "$work"/out/*.deb)" || exit 1
archive=$(ls "$test_dir"/out/*.tar.gz)
echo "$(basename "$archive"): $(du -h "$archive" | cut -f1)"
tar -xzf "$archive" -C "$test_dir/unpacked"
folder=$(ls -d "$test_dir"/unpacked/*/)

home=$test_dir/home
# A file of the user's own beside ours, which must survive.
mkdir -p "$home/.vst3/Other.vst3" "$home/.local/bin"
echo mine > "$home/.vst3/Other.vst3/file"
echo mine > "$home/.local/bin/mine"

run() { (cd "$test_dir" && env -i HOME="$home" PATH="$home/.local/bin:/usr/bin:/bin" "$@"); }

run "$folder/install.sh" > "$test_dir/install.log" 2>&1 || { cat "$test_dir/install.log"; fail "install.sh"; }
cat "$test_dir/install.log"
grep -q "libraries are missing" "$test_dir/install.log" && fail "install.sh reports missing libraries on the build machine"
[ "$(ls -d "$home"/.vst3/Varno*.vst3 | wc -l)" -eq 6 ] || fail "not six VST3 bundles in ~/.vst3"
[ "$(ls -d "$home"/.lv2/Varno*.lv2 | wc -l)" -eq 6 ] || fail "not six LV2 bundles in ~/.lv2"
for program in velmar-render velmar-measure varno-tesselan-velmar-master varno-tesselan-gorm varno-tesselan-vessa \
               varno-tesselan-lumo varno-tesselan-krisp varno-tesselan-mireth; do
    [ -x "$home/.local/bin/$program" ] || fail "no program $program in ~/.local/bin"
done
for entry in "$home"/.local/share/applications/varno-tesselan-*.desktop; do
    exec=$(sed -n 's/^Exec=//p' "$entry")
    [ -x "$exec" ] || fail "$(basename "$entry"): Exec=$exec is not an installed program"
    ls "$home"/.local/share/icons/hicolor/*/apps/"$(sed -n 's/^Icon=//p' "$entry")".png > /dev/null 2>&1 \
        || fail "$(basename "$entry"): no icon"
done
[ -e "$home/.local/share/man/man1/velmar-render.1.gz" ] || fail "no manual page for velmar-render"

run velmar-render --plugin Lumo --set air=0.5 --out lumo.wav > "$test_dir/render.log" 2>&1 \
    || { cat "$test_dir/render.log"; fail "the installed velmar-render with --plugin Lumo"; }
grep -q '^plug-in: Varno Tesselan Lumo (VST3)' "$test_dir/render.log" || fail "Lumo not loaded from ~/.vst3"

# Installing again replaces the installation: the same files, once.
find "$home" | sort > "$test_dir/first"
run "$folder/install.sh" > /dev/null 2>&1 || fail "install.sh a second time"
find "$home" | sort > "$test_dir/second"
diff "$test_dir/first" "$test_dir/second" > /dev/null || fail "a second install changed the file list"

run "$folder/install.sh" --uninstall > "$test_dir/uninstall.log" 2>&1 || fail "install.sh --uninstall"
cat "$test_dir/uninstall.log"
left=$(cd "$home" && find . \( -type f -o -type l \) ! -path ./.vst3/Other.vst3/file ! -path ./.local/bin/mine ! -path ./lumo.wav)
[ -z "$left" ] || { echo "$left"; fail "files left after --uninstall"; }
[ -e "$home/.vst3/Other.vst3/file" ] && [ -e "$home/.local/bin/mine" ] || fail "--uninstall removed the user's own files"
run "$folder/install.sh" --uninstall > /dev/null 2>&1 || fail "--uninstall when nothing is installed"

[ $failures -eq 0 ] && echo "installed into a home folder, used and removed again"
exit $failures
