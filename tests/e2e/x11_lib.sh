# Shared by the end-to-end scripts that start the program on a private X server: finding its
# window, clicking its keys, reading the clipboard as another client does.
# Sourced with the script's arguments: the program, then the tests' own X client.

app=$1
client=$2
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

# Key places in twips, as laid out by the program; a click lands in the middle of the key.
declare -A key_at=(
  [а]="480 4440" [б]="960 4440" [п]="480 5400" [р]="960 5400" [ё]="3360 4440" [ю]="0 6360"
  [copy]="120 7920 615" [translit]="1080 7920 615" [clear]="3120 7920 615"
)
click_at() { xdotool mousemove --window "$wid" "$1" "$2" click "${3:-1}"; sleep 0.1; }
press() {
  set -- ${key_at[$1]}
  local size=${3:-495}
  click_at $(( $1 / 15 + size / 30 )) $(( $2 / 15 + size / 30 ))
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
