#!/usr/bin/env bash
# The Debian package from the staged Linux tree (stage-linux.sh): the usual
# package files added, the dependencies computed from the binaries.
#
#   make-deb.sh BUILD STAGE OUT
#
# Writes OUT/varno-tesselan_VERSION_amd64.deb. Its Depends are what
# dpkg-shlibdeps finds for every ELF file in the package together with the
# libraries the framework opens itself at run time (the X11 libraries, found
# by opened-libraries.sh while a Standalone program shows its window).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tools/release/editions.sh"

build=$(realpath "$1")
stage=$(realpath "$2")
out=$(realpath -m "$3")
version=$(release_version "$build")
package=varno-tesselan
maintainer=$(head -n 1 "$root/packaging/debian/maintainer")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
cp -a "$stage" "$tree"
mkdir -p "$tree/DEBIAN" "$tree/usr/share/doc/$package"

# --- copyright and changelog ---------------------------------------------------
install -m 0644 "$root/packaging/debian/copyright" "$tree/usr/share/doc/$package/copyright"
# This version's entry of CHANGELOG.md in the Debian changelog format.
/usr/bin/python3 - "$root/CHANGELOG.md" "$version" "$package" "$maintainer" > "$work/changelog" <<'PY'
import email.utils, datetime, re, sys, textwrap
path, version, package, maintainer = sys.argv[1:]
text = open(path, encoding="utf-8").read()
m = re.search(r"^## " + re.escape(version) + r" \((\d{4}-\d{2}-\d{2})\)\n(.*?)(?=^## |\Z)", text, re.S | re.M)
if not m:
    sys.exit(f"CHANGELOG.md has no entry \"## {version} (YYYY-MM-DD)\"")
day = datetime.datetime.strptime(m.group(1), "%Y-%m-%d").replace(hour=12, tzinfo=datetime.timezone.utc)
items, current = [], None
for line in m.group(2).splitlines():
    if line.startswith("- "):
        current = [line[2:].strip()]; items.append(current)
    elif line.strip() and current is not None and line.startswith("  "):
        current.append(line.strip())
    elif line.strip():
        current = [line.strip()]; items.append(current)
    else:
        current = None
print(f"{package} ({version}) stable; urgency=medium\n")
for item in items:
    text = " ".join(item).replace("`", "")
    print(textwrap.fill(text, width=76, initial_indent="  * ", subsequent_indent="    ", break_on_hyphens=False))
print(f"\n -- {maintainer}  {email.utils.format_datetime(day)}")
PY
gzip -9n < "$work/changelog" > "$tree/usr/share/doc/$package/changelog.gz"
chmod 0644 "$tree/usr/share/doc/$package/changelog.gz"

# --- dependencies -----------------------------------------------------------------
elf=()
while IFS= read -r -d '' file; do
    head -c 4 "$file" | grep -q $'\x7fELF' && elf+=("$file")
done < <(find "$tree/usr" -type f -print0 | sort -z)

# The libraries the framework opens itself, linked into a probe library so
# that dpkg-shlibdeps resolves them like the others.
opened=()
while IFS= read -r library; do opened+=("-l:$library"); done \
    < <(bash "$root/tools/release/opened-libraries.sh" "$tree/usr/bin/$(release_program_name Master)" \
              "$(release_plugin_name Master)")
echo "Opened at run time: ${opened[*]#-l:}"
printf 'void velmar_opened_libraries_probe (void) {}\n' > "$work/probe.c"
gcc -shared -o "$work/probe.so" "$work/probe.c" -Wl,--no-as-needed "${opened[@]}"

mkdir -p "$work/shlibs/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: amd64\n' "$package" "$package" > "$work/shlibs/debian/control"
depends=$(cd "$work/shlibs" && dpkg-shlibdeps -O --warnings=0 "${elf[@]}" "$work/probe.so" | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "make-deb.sh: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
case ",$depends," in
    *-dev[\ ,]*) echo "make-deb.sh: a development package among the dependencies: $depends" >&2; exit 1 ;;
esac

# --- control files and the package ------------------------------------------------
# Installed-Size as dpkg counts it: each file's KiB rounded up, one per other entry.
installed_size=$(find "$tree/usr" \( -type f -printf '%s\n' \) -o \( ! -type f -printf '0\n' \) \
    | awk '{ total += ($1 == 0) ? 1 : int(($1 + 1023) / 1024) } END { print total }')
sed -e "s/@VERSION@/$version/" -e "s|@MAINTAINER@|$maintainer|" -e "s/@INSTALLED_SIZE@/$installed_size/" \
    -e "s/@DEPENDS@/$depends/" "$root/packaging/debian/control.in" > "$tree/DEBIAN/control"
(cd "$tree" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$tree/DEBIAN/md5sums"
chmod 0644 "$tree/DEBIAN/control" "$tree/DEBIAN/md5sums"
chmod 0755 "$tree" "$tree/DEBIAN"

mkdir -p "$out"
deb=$out/${package}_${version}_amd64.deb
dpkg-deb --root-owner-group -Zxz -z9 --build "$tree" "$deb" > /dev/null
echo "Depends: $depends"
