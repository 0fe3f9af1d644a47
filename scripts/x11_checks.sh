#!/usr/bin/env bash
# Runs the checks that need a real X server (window shapes, screen grabs,
# pointer grabs) under a private Xvfb with the openbox window manager.
# Usage: scripts/x11_checks.sh <build dir>
set -euo pipefail
build="${1:-build/test}"
tests="$build/quillet_tests"
[ -x "$tests" ] || { echo "x11 checks: $tests not built" >&2; exit 1; }
for tool in Xvfb openbox xdotool xwininfo; do
  command -v "$tool" >/dev/null || { echo "x11 checks: $tool missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

runtime=$(mktemp -d)
trap 'kill $wm $xvfb 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$runtime"' EXIT
# Xvfb picks a free display number itself and writes it to fd 3.
exec 3>"$runtime/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$runtime/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$runtime/display" ] && break; sleep 0.1; done
[ -s "$runtime/display" ] || { echo "x11 checks: Xvfb did not start" >&2; cat "$runtime/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$runtime/display")"
openbox >"$runtime/openbox.log" 2>&1 &
wm=$!
sleep 1

mkdir -p "$runtime/xdg" && chmod 700 "$runtime/xdg"
XDG_RUNTIME_DIR="$runtime/xdg" QT_QPA_PLATFORM=xcb "$tests" --gtest_filter='X11*'
