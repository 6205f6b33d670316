# Shared by the end-to-end scripts that click the keys where the program's layout_dump puts
# them: start the program on the current X display, learn its key places, click them with
# xdotool and read the clipboard with xclip, a separate X client, exactly as another
# application would read it. (x11_lib.sh is the same for the scripts that bring their own X
# client.) Sourced, with the program and the layout tool as its two arguments:
#   source x11_layout.sh PATH/TO/tormel PATH/TO/layout_dump

app=$1
layout=$2
failures=0
passes=0

"$app" &
app_pid=$!
trap 'kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true' EXIT

wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tormel$' | head -n1)
[ -n "$wid" ] || { echo "no Tormel window appeared"; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/key_places.sh"
read_key_places "$layout"

click_at() { xdotool mousemove --window "$wid" "$1" "$2" click 1; sleep 0.05; }
press() {
  [ -n "${keys[$1]+x}" ] || { echo "no key $1 in the layout"; exit 1; }
  click_at ${keys[$1]}
}
# Prints the clipboard's UTF-8 bytes in hex, or "unavailable" when no owner serves text:
# an empty clipboard must be an empty text, not a missing one.
clipboard_hex() {
  local raw
  raw=$(mktemp)
  if xclip -selection clipboard -o -target UTF8_STRING >"$raw" 2>/dev/null; then
    od -An -tx1 <"$raw" | tr -d ' \n'
  else
    echo unavailable
  fi
  rm -f "$raw"
}

# The clipboard is filled asynchronously as far as xclip is concerned; give it a moment.
expect_clipboard() {
  local name=$1 want=$2 got=""
  for _ in $(seq 1 50); do
    got=$(clipboard_hex)
    [ "$got" = "$want" ] && break
    sleep 0.1
  done
  if [ "$got" = "$want" ]; then
    echo "ok: $name"; passes=$((passes + 1))
  else
    echo "FAIL: $name: clipboard holds [$got], expected [$want]"; failures=$((failures + 1))
  fi
}

finish() {
  echo "$passes passed, $failures failed"
  [ "$failures" -eq 0 ]
}
