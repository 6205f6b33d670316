#!/usr/bin/env bash
# `cmake --install` of the build into an empty prefix: the tree must hold exactly the files
# listed in installed-files.txt (the package is this tree, so an install rule added or lost
# shows here first), and the pieces must fit together as a desktop finds them: the menu
# entry's command is an installed program, its icon is there in every size, the metadata
# launches this entry, and every installed program has its manual page.
# Usage: install_tree.sh BUILD_DIR EXPECTED_LIST
set -euo pipefail

build=$1
expected=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
passes=0
ok() { echo "ok: $1"; passes=$((passes + 1)); }
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >/dev/null

if diff -u <(LC_ALL=C sort "$expected") <(cd "$prefix" && find . \( -type f -o -type l \) |
  sed 's|^\./||' | LC_ALL=C sort); then
  ok "the installed files are exactly those of $(basename "$expected")"
else
  fail "the installed files differ from $(basename "$expected") (- expected, + installed)"
fi

entry=$prefix/share/applications/org.tormel.Tormel.desktop
if desktop-file-validate "$entry"; then ok "the installed menu entry is valid"; else fail "the installed menu entry is valid"; fi

command=$(sed -n 's/^Exec=//p' "$entry" | head -n1 | sed -E 's/ +%[fFuUdDnNickvm]//g')
program=${command%% *}
if [ -x "$prefix/bin/$program" ]; then
  ok "the menu entry's command '$program' is installed in bin"
else
  fail "the menu entry's command '$program' is not in bin"
fi

icon=$(sed -n 's/^Icon=//p' "$entry" | head -n1)
missing=()
for dir in "$prefix"/share/icons/hicolor/*/apps; do
  size=$(basename "$(dirname "$dir")")
  ext=png
  [ "$size" = scalable ] && ext=svg
  [ -f "$dir/$icon.$ext" ] || missing+=("$size")
done
if [ -d "$prefix/share/icons/hicolor/scalable/apps" ] && [ ${#missing[@]} -eq 0 ]; then
  ok "the icon '$icon' is installed in every size folder, scalable included"
else
  fail "the icon '$icon' is missing in: ${missing[*]:-scalable}"
fi

launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' \
  "$prefix"/share/metainfo/*.metainfo.xml)
if [ "$launchable" = "$(basename "$entry")" ]; then
  ok "the metadata launches the installed entry"
else
  fail "the metadata launches '$launchable', the entry is $(basename "$entry")"
fi

for exe in "$prefix"/bin/*; do
  name=$(basename "$exe")
  if [ -f "$prefix/share/man/man1/$name.1.gz" ]; then
    ok "bin/$name has a manual page"
  else
    fail "bin/$name has no manual page in share/man/man1"
  fi
done

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
