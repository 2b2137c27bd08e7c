#!/usr/bin/env bash
# Installs the Debian package into a minimal Debian 12 made afresh with
# debootstrap (no compilers, no development packages, nothing of this
# project's build) with apt, as a user would, and renders there with the
# installed tool: proof that the package's dependencies are complete.
#
#   verify-fresh-system.sh DEB [--keep]
#
# Needs root and the network to a Debian mirror (the machine's own). The
# system is made in a folder under /var/tmp and removed afterwards (--keep
# keeps it).
set -euo pipefail
deb=$(realpath "$1")
keep=${2:-}
[ "$(id -u)" -eq 0 ] || { echo "verify-fresh-system.sh: needs root (debootstrap, chroot)" >&2; exit 1; }
command -v debootstrap > /dev/null || { echo "verify-fresh-system.sh: needs debootstrap" >&2; exit 1; }

# The machine's own Debian mirror, or Debian's.
mirror=$(sed -nE 's/^URIs:[[:space:]]*([^[:space:]]+\/debian)$/\1/p' /etc/apt/sources.list.d/*.sources 2> /dev/null | head -n 1)
[ -n "$mirror" ] || mirror=$(sed -nE 's/^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?([^[:space:]]+)[[:space:]]+bookworm[[:space:]].*/\2/p' \
    /etc/apt/sources.list 2> /dev/null | head -n 1)
[ -n "$mirror" ] || mirror=http://deb.debian.org/debian

target=$(mktemp -d /var/tmp/velmar-fresh-debian.XXXXXX)
cleanup() {
    umount "$target/proc" 2> /dev/null || true
    [ "$keep" = --keep ] && echo "kept the system in $target" || rm -rf "$target"
}
trap cleanup EXIT

started=$(date +%s)
echo "debootstrap --variant=minbase bookworm from $mirror into $target"
debootstrap --variant=minbase bookworm "$target" "$mirror" > "$target.log" 2>&1 || { tail -n 30 "$target.log"; exit 1; }
rm -f "$target.log"
echo "minimal system: $(du -sh --exclude=proc "$target" | cut -f1), $(chroot "$target" dpkg-query -W | wc -l) packages ($(( $(date +%s) - started )) s)"
# The updates, as any installed Debian 12 has them.
cat > "$target/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb ${mirror%/debian}/debian-security bookworm-security main
SOURCES
mount -t proc proc "$target/proc"
in_system() { chroot "$target" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }

for tool in gcc cc c++ make cmake ld; do
    if in_system sh -c "command -v $tool" > /dev/null; then echo "the fresh system has $tool: not minimal" >&2; exit 1; fi
done
in_system apt-get update -q > /dev/null
cp "$deb" "$target/root/"
in_system apt-get install -y -q "/root/$(basename "$deb")" > "$target/root/install.log" 2>&1 \
    || { tail -n 30 "$target/root/install.log"; exit 1; }
echo "installed $(basename "$deb") with $(grep -c '^Setting up' "$target/root/install.log") packages ($(( $(date +%s) - started )) s)"
in_system dpkg-query -W -f='${Package}\n' | grep -E -- '-dev$' && { echo "development packages came in" >&2; exit 1; }

# Every program and plug-in finds every library it is linked with ...
status=0
while IFS= read -r file; do
    if in_system ldd "$file" 2>&1 | grep -q 'not found'; then
        echo "$file: $(in_system ldd "$file" | grep 'not found' | tr -s ' \t' ' ')"; status=1
    fi
done < <(in_system dpkg -L varno-tesselan | grep -E '^/usr/bin/|\.so$')
# ... and those the framework opens itself (found here, from the package's
# own full-edition program) are there.
dpkg-deb -x "$deb" "$target.unpacked"
opened=$(bash "$(dirname "$0")/opened-libraries.sh" "$target.unpacked/usr/bin/varno-tesselan-velmar-master" \
    "Varno Tesselan Velmar Master")
rm -rf "$target.unpacked"
for library in $opened; do
    in_system /sbin/ldconfig -p | grep -qF "$library " || { echo "missing $library, which the programs open"; status=1; }
done
echo "libraries opened at run time, all present: $(echo $opened)"
[ $status -eq 0 ] || exit 1

in_system velmar-render --version
in_system sh -c 'cd /root && velmar-render --plugin Mireth --set ignite=0.8 --out mireth-demo.wav' | tee "$target/root/render.log"
grep -q '^plug-in: Varno Tesselan Mireth (VST3)' "$target/root/render.log"
[ -s "$target/root/mireth-demo.wav" ]
in_system sh -c 'cd /root && velmar-render --plugin "/usr/lib/lv2/Varno Tesselan Velmar Master.lv2" --set limiter_enabled=on --in mireth-demo.wav --out master.flac' \
    | grep -E '^(plug-in|wrote):'
in_system sh -c 'cd /root && velmar-measure static --edition Vessa --set heat=0.5 --out vessa.csv' > /dev/null
echo "the fresh Debian 12 installs and runs the package ($(( $(date +%s) - started )) s)"
