#!/usr/bin/env bash
# Builds the Debian package from a configured build folder, unpacks it into a scratch root and
# checks it as installed: the menu entry, the metainfo, the files in place, the libraries found,
# the command line tool running from there on a small demo, and lintian without errors.
# Usage: scripts/package-check.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"

fail() { echo "package-check: $*" >&2; exit 1; }

out="$(cd "$build" && cpack -G DEB 2>&1)" || { echo "$out" >&2; fail "cpack failed"; }
deb="$(ls -t "$build"/quelbo_*.deb | head -n1)"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

# Width and height from a PNG's header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }'; }

for f in usr/bin/quelbo usr/bin/quelbo-cli usr/lib/quelbo/Pelnix.exe \
         usr/share/applications/org.quelbo.Quelbo.desktop \
         usr/share/metainfo/org.quelbo.Quelbo.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/quelbo.svg \
         usr/share/man/man1/quelbo.1.gz usr/share/man/man1/quelbo-cli.1.gz \
         usr/share/doc/quelbo/copyright usr/share/doc/quelbo/changelog.gz \
         usr/share/quelbo/zorvik1.gif usr/share/quelbo/zorvik4.gif; do
  [ -e "$root/$f" ] || fail "missing /$f"
done
for n in 16 24 32 48 64 128 256; do
  f="usr/share/icons/hicolor/${n}x${n}/apps/quelbo.png"
  [ -e "$root/$f" ] || fail "missing /$f"
  [ "$(png_size "$root/$f")" = "${n}x${n}" ] || fail "/$f is not ${n}x${n}"
done

desktop-file-validate "$root/usr/share/applications/org.quelbo.Quelbo.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.quelbo.Quelbo.metainfo.xml" >/dev/null ||
  appstreamcli validate --no-net "$root/usr/share/metainfo/org.quelbo.Quelbo.metainfo.xml"

for b in usr/bin/quelbo usr/bin/quelbo-cli usr/lib/quelbo/Pelnix.exe; do
  if ldd "$root/$b" | grep -q "not found"; then ldd "$root/$b" >&2; fail "/$b misses a library"; fi
done

# The installed tool runs from the scratch root and takes the installed advisor pictures.
cli="$root/usr/bin/quelbo-cli"
[ "$("$cli" --version)" = "quelbo-cli $(dpkg-deb -f "$deb" Version)" ] || fail "quelbo-cli --version does not match the package"
"$cli" mkdemo "$root/demo" --stocks 40 --end 2024-06-28 >/dev/null
cmp -s "$root/demo/zorvik2.gif" "$root/usr/share/quelbo/zorvik2.gif" || fail "demo pictures differ from the installed ones"
"$cli" --workdir "$root/demo" screen 3 --slot 290 | grep -q "passed" || fail "screening from the package printed no summary"
[ -s "$root/demo/data/Velkors2.csv" ] || fail "screening from the package wrote no result file"

# Errors fail; warnings are shown, not judged. Lintian warns when it runs as root, and works.
rc=0
out="$(lintian --fail-on error "$deb" 2>&1)" || rc=$?
grep -v "running with root privileges" <<<"$out" || true
[ "$rc" -eq 0 ] || fail "lintian reports errors on $deb"
echo "package-check: $(basename "$deb") ok"
