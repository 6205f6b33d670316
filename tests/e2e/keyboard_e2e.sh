#!/usr/bin/env bash
# End to end on a real X server, from the keyboard as a user who types: Ctrl+Return romanizes
# wherever the focus is, Return presses the focused key, a held BS repeats at the server's
# keyboard repeat rate; the interface in Japanese, the window's title as it always is.
# Usage (inside an X session, e.g. under scripts/with-xvfb):
#   keyboard_e2e.sh PATH/TO/tormel PATH/TO/layout_dump
set -euo pipefail

# A quick repeat (first after 100 ms, then every 20 ms), set before the program starts: it
# takes the server's rate when it starts. Its own default would wait 500 ms.
xset r rate 100 50
export LANG=ja_JP.UTF-8
unset LC_ALL LC_MESSAGES

source "$(dirname "$0")/x11_layout.sh" "$1" "$2"

if [ "$(xdotool getwindowname "$wid")" = Tormel ]; then
  echo "ok: the title under a Japanese locale"; passes=$((passes + 1))
else
  echo "FAIL: the title under a Japanese locale is [$(xdotool getwindowname "$wid")]"; failures=$((failures + 1))
fi

# The keys leave the focus in the input box; Ctrl+Return there romanizes, adding no line.
for k in п р и в е т; do press "$k"; done
xdotool key --clearmodifiers ctrl+Return
expect_clipboard "ctrl+return in the input box" 707269766574

# The same with the focus in the output box.
click_at 20 135
press ж
xdotool key --clearmodifiers ctrl+Return
expect_clipboard "ctrl+return in the output box" 7072697665747a68

# Tab from the output box reaches 翻字; Return presses it, then the hyphen after it, and
# Ctrl+Return works with the focus on a key.
press clear
for k in д а; do press "$k"; done
click_at 20 135
xdotool key --clearmodifiers Tab
sleep 0.2
xdotool key --clearmodifiers Return
expect_clipboard "return on the focused 翻字 key" 6461
xdotool key --clearmodifiers Tab
sleep 0.2
xdotool key --clearmodifiers Return
xdotool key --clearmodifiers ctrl+Return
expect_clipboard "return on the hyphen, then ctrl+return on a key" 64612d

# A held BS goes on deleting: ten letters gone in well under a second at this rate, where a
# click or the program's own 500 ms delay would take one or a few.
press clear
for k in а б в г д е ж з и к; do press "$k"; done
set -- ${keys[backspace]}
xdotool mousemove --window "$wid" "$1" "$2" mousedown 1
sleep 0.6
xdotool mouseup 1
sleep 0.1
press copy
expect_clipboard "held BS at the server's repeat rate" ""

finish
