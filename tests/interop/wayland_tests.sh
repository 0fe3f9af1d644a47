#!/usr/bin/env bash
# Runs the tests that need a real Wayland session with the desktop portal:
# sway on its headless backend, PipeWire, xdg-desktop-portal with its wlr
# backend (Screenshot, PickColor) and its gtk backend (Access: the portal
# offers Screenshot only beside one), all on a private session bus.
#   wayland_tests.sh <quillet_tests binary> <gtest filter> [output scale]
# With an output scale (2, say) the output has that many device pixels per
# logical pixel; its logical size stays 1024 x 768.
# sway refuses to run as root: as root, the script creates an unprivileged
# user of its own and runs the session, and a copy of the test program, as
# that user.
set -euo pipefail
tests=$1
filter=$2
scale=${3:-1}
libexec=/usr/libexec
for tool in sway swaymsg grim slurp pipewire dbus-run-session gdbus runuser \
            $libexec/xdg-desktop-portal $libexec/xdg-desktop-portal-wlr \
            $libexec/xdg-desktop-portal-gtk $libexec/xdg-permission-store; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
[ -e /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so ] ||
  [ -n "$(find /usr/lib -path '*qt6/plugins/platforms/libqwayland-generic.so' -print -quit 2>/dev/null)" ] ||
  { echo "Qt's wayland platform is missing (scripts/setup.sh installs qt6-wayland)" >&2; exit 1; }

if [ "${1:-}" != "--session" ]; then
  work=$(mktemp -d)
  # The document portal mounts a FUSE file system under the session's
  # runtime folder ($work/run/doc) that may outlive the session: unmount
  # whatever is mounted inside the work folder before removing it.
  remove_work() {
    local m
    while read -r m; do
      umount -l "$m" 2>/dev/null || fusermount -u -z "$m" 2>/dev/null || true
    done < <(awk -v w="$work/" 'index($2, w) == 1 { print $2 }' /proc/mounts)
    rm -rf "$work" 2>/dev/null || true
  }
  trap remove_work EXIT
  script=$(readlink -f "$0")
  if [ "$(id -u)" = 0 ]; then
    user=quillet-wayland-test
    id -u "$user" >/dev/null 2>&1 ||
      useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" ||
      id -u "$user" >/dev/null  # another run created it meanwhile
    chown "$user:" "$work"
    # The build tree may lie where that user cannot reach (under /root): the
    # session runs a copy of the test program from its own folder.
    install -m 755 -o "$user" "$tests" "$work/quillet_tests"
    install -m 755 -o "$user" "$script" "$work/wayland_tests.sh"
    # The wlr backend writes every screenshot to this one file: one left by
    # another user would stop it.
    if [ -e /tmp/out.png ] && [ "$(stat -c %U /tmp/out.png)" != "$user" ]; then rm -f /tmp/out.png; fi
    runuser -u "$user" -- env -i PATH="$PATH" LANG=C.UTF-8 TMPDIR="$work" \
      bash "$work/wayland_tests.sh" --session "$work" "$work/quillet_tests" "$filter" "$scale"
  else
    TMPDIR="$work" bash "$script" --session "$work" "$tests" "$filter" "$scale"
  fi
  exit 0
fi
work=$2
tests=$3
filter=$4
scale=${5:-1}

if [ "${QP_IN_SESSION:-}" != 1 ]; then
  export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/home/.config"
  export XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  export XDG_CURRENT_DESKTOP=sway:GNOME XDG_SESSION_TYPE=wayland QP_IN_SESSION=1
  unset DISPLAY WAYLAND_DISPLAY
  script=$(readlink -f "$0")
  exec dbus-run-session -- bash "$script" --session "$work" "$tests" "$filter" "$scale"
fi

# --- inside the session bus -------------------------------------------------
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
logs="$work/logs"
mkdir -p "$logs"
fail() {
  echo "$1" >&2
  for f in "$logs"/*.log; do echo "--- $f" >&2; tail -n 20 "$f" >&2; done
  exit 1
}
waitfor() {  # waitfor <tries of 0.1 s> <command...>
  local n=$1; shift
  for _ in $(seq "$n"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

mode=$(awk -v s="$scale" 'BEGIN { printf "%dx%d", 1024 * s + 0.5, 768 * s + 0.5 }')
cat >"$work/sway.conf" <<CONF
output HEADLESS-1 resolution $mode position 0 0 scale $scale
default_border none
focus_follows_mouse no
CONF
WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  sway -c "$work/sway.conf" >"$logs/sway.log" 2>&1 &
pids+=($!)
waitfor 100 compgen -G "$XDG_RUNTIME_DIR/wayland-*" || fail "sway did not start"
WAYLAND_DISPLAY=$(basename "$(compgen -G "$XDG_RUNTIME_DIR/wayland-*" | grep -v '\.lock$' | head -n1)")
export WAYLAND_DISPLAY
waitfor 100 compgen -G "$XDG_RUNTIME_DIR/sway-ipc.*.sock" || fail "sway's socket did not appear"
SWAYSOCK=$(compgen -G "$XDG_RUNTIME_DIR/sway-ipc.*.sock" | head -n1)
export SWAYSOCK
waitfor 50 swaymsg -t get_outputs || fail "sway does not answer"

pipewire >"$logs/pipewire.log" 2>&1 &
pids+=($!)
$libexec/xdg-permission-store --replace >"$logs/permission-store.log" 2>&1 &
pids+=($!)
store=(--session --dest org.freedesktop.impl.portal.PermissionStore
       --object-path /org/freedesktop/impl/portal/PermissionStore)
waitfor 100 gdbus introspect "${store[@]}" || fail "the permission store did not start"
# The screenshot without asking, for programs outside a sandbox (app id "").
gdbus call "${store[@]}" --method org.freedesktop.impl.portal.PermissionStore.SetPermission \
  screenshot true screenshot '' "['yes']" >/dev/null || fail "the screenshot permission was not stored"

# The wlr backend's color pick runs slurp for the user's click, which a
# headless session has no pointer for: a stand-in answers with the point the
# test wrote into $QP_PICK_POINT.
mkdir -p "$work/bin"
cat >"$work/bin/slurp" <<'STUB'
#!/bin/sh
cat "$QP_PICK_POINT"
STUB
chmod +x "$work/bin/slurp"
export QP_PICK_POINT="$work/pick-point"
echo "0,0 1x1" >"$QP_PICK_POINT"
PATH="$work/bin:$PATH" $libexec/xdg-desktop-portal-wlr --replace -l DEBUG >"$logs/portal-wlr.log" 2>&1 &
pids+=($!)
$libexec/xdg-desktop-portal-gtk --replace >"$logs/portal-gtk.log" 2>&1 &
pids+=($!)
waitfor 100 gdbus introspect --session --dest org.freedesktop.impl.portal.desktop.wlr \
  --object-path /org/freedesktop/portal/desktop || fail "the wlr portal backend did not start"
waitfor 100 gdbus introspect --session --dest org.freedesktop.impl.portal.desktop.gtk \
  --object-path /org/freedesktop/portal/desktop || fail "the gtk portal backend did not start"
$libexec/xdg-desktop-portal --replace --verbose >"$logs/portal.log" 2>&1 &
pids+=($!)
has_screenshot() {
  gdbus introspect --session --dest org.freedesktop.portal.Desktop \
    --object-path /org/freedesktop/portal/desktop | grep -q org.freedesktop.portal.Screenshot
}
waitfor 100 has_screenshot || fail "the desktop portal offers no Screenshot"

export QT_QPA_PLATFORM=wayland QP_WAYLAND_TESTS=1 QP_OUTPUT_SCALE="$scale"
cd "$work"
"$tests" --gtest_filter="$filter" || fail "the tests failed"
