#!/usr/bin/env bash
# Starting without a usable display or platform: one plain line on stderr, exit status 1,
# no abort and no core dump.
# Usage: startup_e2e.sh PATH/TO/tormel
set -uo pipefail

app=$1
failures=0
passes=0

# Runs the program with the given environment changes; checks status, line count and text.
expect_refusal() {
  local name=$1 pattern=$2 err status lines
  shift 2
  err=$(mktemp)
  env "$@" "$app" 2>"$err" </dev/null >/dev/null
  status=$?
  lines=$(wc -l <"$err")
  if [ "$status" -eq 1 ] && [ "$lines" -eq 1 ] && grep -Eq "$pattern" "$err"; then
    echo "ok: $name"; passes=$((passes + 1))
  else
    echo "FAIL: $name: status $status, $lines lines:"; sed 's/^/  | /' "$err"; failures=$((failures + 1))
  fi
  rm -f "$err"
}

advice="is a desktop session running\? Set DISPLAY or WAYLAND_DISPLAY\.$"
expect_refusal "DISPLAY unset" "^tormel: no display to open \(DISPLAY is not set\): $advice" \
  -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM
expect_refusal "a display that does not exist" "^tormel: cannot open the display ':55': $advice" \
  -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:55
expect_refusal "X11 asked for, a display that does not exist" "^tormel: cannot open the display ':55': $advice" \
  DISPLAY=:55 WAYLAND_DISPLAY=wayland-55 QT_QPA_PLATFORM=xcb
expect_refusal "a platform plugin that is not installed" \
  "^tormel: cannot start the window: Qt platform plugin 'nosuch' cannot be used \(available: .*xcb.*\)\. " \
  QT_QPA_PLATFORM=nosuch
expect_refusal "a Wayland display that does not exist" "^tormel: cannot start the window: " \
  -u DISPLAY WAYLAND_DISPLAY=wayland-55 QT_QPA_PLATFORM=wayland

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
