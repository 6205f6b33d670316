#!/usr/bin/env bash
# Pasting on a real X server when the clipboard cannot deliver: nobody owns the clipboard or
# the primary selection, or an owner never answers. The program must live on with its text.
# Usage (inside an X session, e.g. under scripts/with-xvfb): paste_e2e.sh PATH/TO/tormel PATH/TO/x11_client
set -euo pipefail
source "$(dirname "$0")/x11_lib.sh" "$@"

holder_pid=""
trap 'stop_app; [ -z "$holder_pid" ] || kill "$holder_pid" 2>/dev/null || true' EXIT

start_app
alive() { if kill -0 "$app_pid" 2>/dev/null; then ok "$1: still running"; else fail "$1: the program died"; exit 1; fi; }

# Text in both boxes, then a clipboard with no owner at all: its last owner has exited.
press п; press р; press translit
clipboard_becomes "$(hex pr)" >/dev/null
printf 'x' | xclip -quiet -selection clipboard -i >/dev/null 2>&1 & xclip_pid=$!
sleep 0.3
kill "$xclip_pid"; wait "$xclip_pid" 2>/dev/null || true
sleep 0.2
check "nobody owns the clipboard" "$(selection_hex)" unavailable
check "nobody owns the primary selection" "$(selection_hex UTF8_STRING primary)" unavailable

every_paste() {
  click_text1; xdotool key --clearmodifiers ctrl+v shift+Insert; click_text1 2
  click_text2; xdotool key --clearmodifiers ctrl+v shift+Insert; click_text2 2
  sleep 0.3
}
# Both boxes are read back through the clipboard: copy for the input box, a selection copied
# out of the output box.
boxes_hold() {
  local what=$1 want1=$2 want2=$3
  press copy
  check "$what: input box" "$(clipboard_becomes "$(hex "$want1")")" "$(hex "$want1")"
  click_text2; xdotool key --clearmodifiers ctrl+a ctrl+c; sleep 0.2
  check "$what: output box" "$(clipboard_becomes "$(hex "$want2")")" "$(hex "$want2")"
}

every_paste
alive "paste with no owner"
boxes_hold "paste with no owner" пр pr

# An owner of both selections that never answers: each paste gives up after Qt's timeout.
printf 'x' | xclip -quiet -selection clipboard -i >/dev/null 2>&1 & xclip_pid=$!
sleep 0.3; kill "$xclip_pid"; wait "$xclip_pid" 2>/dev/null || true
"$client" hold CLIPBOARD PRIMARY > >(read -r _; echo held >&2) & holder_pid=$!
sleep 0.5
click_text1; xdotool key --clearmodifiers ctrl+v; click_text2 2
sleep 12
alive "paste from an owner that never answers"
kill "$holder_pid"; wait "$holder_pid" 2>/dev/null || true; holder_pid=""
boxes_hold "paste from an owner that never answers" пр pr

# What reaches the box from a real clipboard, by either UTF-8 target: the text exactly, a
# leading U+FEFF and a trailing NUL included, line breaks as the box keeps them.
pasted='\xef\xbb\xbf\xd0\xb0\r\n\xd0\xb1\xc2\xa0\xee\x81\xaf\xf0\x9f\x98\x80\x00'
kept=efbbbfd0b00ad0b1c2a0ee81aff09f988000
for target in UTF8_STRING 'text/plain;charset=utf-8'; do
  press clear
  printf "$pasted" | xclip -selection clipboard -target "$target" -i
  sleep 0.2
  click_text1; xdotool key --clearmodifiers ctrl+v; sleep 0.3
  press copy
  check "pasted as $target reaches the box exactly" "$(clipboard_becomes $kept)" $kept
done
# The same through the primary selection and a middle click.
press clear
printf "$pasted" | xclip -selection primary -i
sleep 0.2
click_text1 2; sleep 0.3
press copy
check "middle click brings the primary selection exactly" "$(clipboard_becomes $kept)" $kept
alive "pastes of real text"
finish
