#!/usr/bin/env bash
# Starting without a usable display or platform, or with one that never answers: one plain
# line on stderr, exit status 1, no abort, no core dump and no hang.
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
  timeout 30 env "$@" "$app" 2>"$err" </dev/null >/dev/null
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
# No platform named: Qt would try the Wayland display, then X11; the line names both displays.
expect_refusal "neither display exists" \
  "^tormel: cannot open the display ':55', nor the Wayland display 'wayland-55': $advice" \
  -u QT_QPA_PLATFORM DISPLAY=:55 WAYLAND_DISPLAY=wayland-55 XDG_RUNTIME_DIR="${TMPDIR:-/tmp}"
expect_refusal "no Wayland display, DISPLAY unset" \
  "^tormel: cannot open the Wayland display 'wayland-55' \(DISPLAY is not set\): $advice" \
  -u QT_QPA_PLATFORM -u DISPLAY WAYLAND_DISPLAY=wayland-55 XDG_RUNTIME_DIR="${TMPDIR:-/tmp}"

# --help and --version answer without any display, on standard output, with status 0.
expect_answer() {
  local name=$1 pattern=$2 out status
  shift 2
  out=$(timeout 30 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$app" "$@" 2>&1 </dev/null)
  status=$?
  if [ "$status" -eq 0 ] && printf '%s\n' "$out" | grep -Eq "$pattern"; then
    echo "ok: $name"; passes=$((passes + 1))
  else
    echo "FAIL: $name: status $status:"; printf '%s\n' "$out" | sed 's/^/  | /'; failures=$((failures + 1))
  fi
}
expect_answer "--help" "^Usage: tormel \[qt-options\]$" --help
expect_answer "-h after a Qt option" "^Usage: tormel " -platform xcb -h
expect_answer "--version" "^tormel [0-9]+\.[0-9]+$" --version

# A display that accepts the connection and never answers: a stopped X server.
fdfile=$(mktemp)
exec 3>"$fdfile"
Xvfb -displayfd 3 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
trap 'kill -CONT "$xvfb_pid" 2>/dev/null; kill "$xvfb_pid" 2>/dev/null; rm -f "$fdfile"' EXIT
for _ in $(seq 1 100); do [ -s "$fdfile" ] && break; sleep 0.1; done
stopped=":$(head -n1 "$fdfile")"
kill -STOP "$xvfb_pid"
start=$(date +%s)
for wayland in "" wayland-55; do
  if [ -z "$wayland" ]; then
    expect_refusal "a stopped X server" "^tormel: cannot open the display '$stopped' \(no answer within 5 seconds\): $advice" \
      -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$stopped"
  else
    expect_refusal "a stopped X server, no Wayland display" \
      "^tormel: cannot open the display '$stopped' \(no answer within 5 seconds\), nor the Wayland display '$wayland': $advice" \
      -u QT_QPA_PLATFORM DISPLAY="$stopped" WAYLAND_DISPLAY="$wayland" XDG_RUNTIME_DIR="${TMPDIR:-/tmp}"
  fi
done
took=$(( $(date +%s) - start ))
if [ "$took" -le 14 ]; then
  echo "ok: a stopped X server is reported in $took s for both"; passes=$((passes + 1))
else
  echo "FAIL: a stopped X server took $took s for both"; failures=$((failures + 1))
fi

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
