#!/usr/bin/env bash
# appstreamcli's strictest validation of the metadata. Passes when it reports nothing but the
# hints accepted below, each with its reason.
#   cid-contains-uppercase-letter: the ID is the desktop entry's name, org.tormel.Tormel, in
#   the capitalized reverse-DNS form most desktop programs use; lowering it would rename the
#   entry and the window's desktop file name, which docks and menus know the program by.
# Usage: validate_metainfo.sh FILE
set -euo pipefail

accepted='cid-contains-uppercase-letter'
code=0
out=$(appstreamcli validate --pedantic --no-net "$1" 2>&1) || code=$?
echo "$out"
[ "$code" -eq 0 ] || { echo "FAIL: appstreamcli exited with $code"; exit 1; }
unexpected=$(grep -E '^[EWIP]: ' <<<"$out" | awk '{ print $3 }' | grep -vxE "$accepted" || true)
if [ -n "$unexpected" ]; then
  echo "FAIL: not accepted: $unexpected"
  exit 1
fi
echo "ok: nothing reported but the accepted hints"
