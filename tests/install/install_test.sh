#!/usr/bin/env bash
# Installs the built program into a temporary DESTDIR and checks the tree:
# the files a desktop needs, their validators, and that the installed
# program finds its cursor files (and a copy without its data does not).
#   install_test.sh <build folder> <application id>
set -euo pipefail
build=$1
id=$2
for tool in desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
root="$work/root/usr"
fail=0
expect() { [ -e "$root/$1" ] || { echo "missing: usr/$1" >&2; fail=1; }; }
expect bin/quillet-photo
for c in airbrush brush cross eraser fill filter handflat handgrab pencil pick text zoom; do
  expect "share/quillet-photo/Cursors/$c.cur"
done
expect "share/applications/$id.desktop"
expect "share/metainfo/$id.metainfo.xml"
for s in 16 32 48 128 256; do
  icon="share/icons/hicolor/${s}x${s}/apps/$id.png"
  expect "$icon"
  if [ -e "$root/$icon" ]; then
    # The PNG header's width and height: two big-endian words at byte 16.
    read -r b0 b1 b2 b3 b4 b5 b6 b7 < <(od -An -tu1 -j16 -N8 "$root/$icon")
    size="$(( (b0 << 24) | (b1 << 16) | (b2 << 8) | b3 )) $(( (b4 << 24) | (b5 << 16) | (b6 << 8) | b7 ))"
    [ "$size" = "$s $s" ] || { echo "$icon is $size, not $s x $s" >&2; fail=1; }
  fi
done
svg="share/icons/hicolor/scalable/apps/$id.svg"
expect "$svg"
[ ! -e "$root/$svg" ] || grep -q 'viewBox="0 0 32 32"' "$root/$svg" || { echo "$svg has no 32 x 32 view box" >&2; fail=1; }
desktop-file-validate "$root/share/applications/$id.desktop" || fail=1
grep -qx 'Exec=quillet-photo %f' "$root/share/applications/$id.desktop" || { echo "Exec line" >&2; fail=1; }
appstreamcli validate --no-net "$root/share/metainfo/$id.metainfo.xml" >"$work/as.log" 2>&1 || { cat "$work/as.log" >&2; fail=1; }

# The installed program: --version answers without a display.
version=$(env -u DISPLAY "$root/bin/quillet-photo" --version)
case "$version" in "Quillet Photo "[0-9]*) ;; *) echo "--version printed: $version" >&2; fail=1 ;; esac

# Started from the installed tree it finds its cursors; a copy of the
# executable away from its data says they are missing.
started() {  # runs the program for a moment, prints what it wrote to stderr
  (cd "$work" && XDG_RUNTIME_DIR="$work" XDG_DATA_HOME="$work/data" QT_QPA_PLATFORM=offscreen \
     timeout 3 "$1" 2>&1 >/dev/null || true)
}
if started "$root/bin/quillet-photo" | grep -q "cursor files"; then
  echo "the installed program does not find its cursor files" >&2; fail=1
fi
mkdir -p "$work/elsewhere"
cp "$root/bin/quillet-photo" "$work/elsewhere/"
if ! started "$work/elsewhere/quillet-photo" | grep -q "cursor files"; then
  echo "a program without its data did not say so" >&2; fail=1
fi
exit $fail
