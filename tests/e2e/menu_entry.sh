#!/usr/bin/env bash
# Inside an X session (scripts/with-xvfb): a window manager on the display, then the command of
# the menu entry ENTRY run as a desktop would run it, found on PATH, or inside the installed
# system ROOT when one is given; its window must appear, carry the class the entry's
# StartupWMClass names (which docks match windows to entries by) and an icon, and close when
# the window manager asks it to, with the program exiting cleanly.
# Usage: menu_entry.sh ENTRY [ROOT]
set -euo pipefail

entry=$1
root=${2:-}
log=$(mktemp)
failures=0
ok() { echo "ok: $1"; }
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }

app_pid=
wm_pid=
cleanup() {
  [ -z "$app_pid" ] || kill "$app_pid" 2>/dev/null || true
  [ -z "$wm_pid" ] || kill "$wm_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -f "$log"
}
trap cleanup EXIT

[ -f "$entry" ] || { echo "FAIL: no menu entry at ${entry#"$root"}"; exit 1; }
# The entry has no actions, so its only Exec line is the main one; field codes such as %U
# stand for files, and the entry is started with none.
command=$(sed -n 's/^Exec=//p' "$entry" | head -n1 | sed -E 's/ +%[fFuUdDnNickvm]//g')
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry" | head -n1)
[ -n "$command" ] || { echo "FAIL: the menu entry has no Exec"; exit 1; }

openbox --sm-disable >/dev/null 2>&1 &
wm_pid=$!
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

if [ -n "$root" ]; then
  [ -d "$root/tmp/runtime-root" ] || mkdir -m 700 "$root/tmp/runtime-root"
  chroot "$root" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin HOME=/root LANG=C.UTF-8 \
    DISPLAY="$DISPLAY" XDG_RUNTIME_DIR=/tmp/runtime-root sh -c "exec $command" >"$log" 2>&1 &
else
  sh -c "exec $command" >"$log" 2>&1 &
fi
app_pid=$!

wid=
for _ in $(seq 1 300); do
  wid=$(xdotool search --onlyvisible --name '^Tormel$' 2>/dev/null | head -n1 || true)
  if [ -n "$wid" ] || ! kill -0 "$app_pid" 2>/dev/null; then break; fi
  sleep 0.1
done
if [ -z "$wid" ]; then
  fail "'$command' opened no Tormel window"
  cat "$log"
  exit 1
fi
ok "'$command' opened the Tormel window"

class=$(xprop -id "$wid" WM_CLASS | sed -nE 's/^WM_CLASS\(STRING\) = "[^"]*", "([^"]*)"$/\1/p')
if [ -n "$wm_class" ] && [ "$class" = "$wm_class" ]; then
  ok "the window's class '$class' is the entry's StartupWMClass"
else
  fail "the window's class '$class', the entry's StartupWMClass '$wm_class'"
fi
if xprop -id "$wid" _NET_WM_ICON | grep -q '^_NET_WM_ICON(CARDINAL) = '; then
  ok "the window has an icon"
else
  fail "the window has no _NET_WM_ICON"
fi

# As the close button does: the window manager sends WM_DELETE_WINDOW.
wmctrl -i -c "$wid"
for _ in $(seq 1 100); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then
  fail "the program is still running 10 s after its window was closed"
else
  code=0
  wait "$app_pid" || code=$?
  app_pid=
  if [ "$code" -eq 0 ]; then ok "closing the window ended the program with status 0"; else fail "the program exited with status $code"; cat "$log"; fi
fi
[ "$failures" -eq 0 ]
