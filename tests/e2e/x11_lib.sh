# Shared by the end-to-end scripts that start the program on a private X server: finding its
# window, clicking its keys, reading the clipboard as another client does.
# Sourced with the script's arguments: the program, the tests' own X client, and the
# program's layout_dump.

app=$1
client=$2
layout=$3
failures=0
passes=0

ok() { echo "ok: $1"; passes=$((passes + 1)); }
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }
check() { if [ "$2" = "$3" ]; then ok "$1"; else fail "$1: got [$2], expected [$3]"; fi; }
finish() { echo "$passes passed, $failures failed"; [ "$failures" -eq 0 ]; }

# Starts the program and sets app_pid and wid.
start_app() {
  "$app" 2>>"${app_log:-/dev/null}" &
  app_pid=$!
  wid=$(timeout 20 xdotool search --all --sync --onlyvisible --pid "$app_pid" --name '^Tormel$' | head -n1)
  [ -n "$wid" ] || { echo "no Tormel window appeared"; exit 1; }
}
stop_app() { kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; }

source "$(dirname "${BASH_SOURCE[0]}")/key_places.sh"
read_key_places "$layout"
keys[translit]=${keys[transliterate]}  # the scripts' short name for 翻字
click_at() { xdotool mousemove --window "$wid" "$1" "$2" click "${3:-1}"; sleep 0.1; }
press() {
  [ -n "${keys[$1]+x}" ] || { echo "no key $1 in the layout"; exit 1; }
  click_at ${keys[$1]}
}
# Inside the input and the output box.
click_text1() { click_at 60 40 "${1:-1}"; }
click_text2() { click_at 60 135 "${1:-1}"; }

# The UTF-8 bytes of a selection's target in hex, or "unavailable" when no owner serves it.
selection_hex() {
  local raw out
  raw=$(mktemp)
  if timeout 10 xclip -selection "${2:-clipboard}" -o -target "${1:-UTF8_STRING}" >"$raw" 2>/dev/null; then
    out=$(od -An -tx1 <"$raw" | tr -d ' \n')
  else
    out=unavailable
  fi
  rm -f "$raw"
  echo "$out"
}
# Waits for the clipboard to hold `want` (hex), for up to five seconds.
clipboard_becomes() {
  local got=""
  for _ in $(seq 1 50); do
    got=$(selection_hex)
    [ "$got" = "$1" ] && break
    sleep 0.1
  done
  echo "$got"
}
hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
