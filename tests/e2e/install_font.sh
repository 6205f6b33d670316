#!/usr/bin/env bash
# `make install` puts the romanization font, with its licence, where fontconfig looks under the
# prefix (share/fonts, as in /usr/share/fonts and /usr/local/share/fonts), under its own name
# and with the private-use letters in its character map.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
dir=$prefix/share/fonts/truetype/tormel
for f in TormelRomanization-Regular.ttf LICENSE-DejaVu.txt; do
  [ -f "$dir/$f" ] || { echo "install_font: $f not installed in share/fonts/truetype/tormel" >&2; exit 1; }
done

cat >"$prefix/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><dir>$prefix/share/fonts</dir><cachedir>$prefix/cache</cachedir></fontconfig>
CONF
export FONTCONFIG_FILE=$prefix/fonts.conf
families=$(fc-list ':charset=e209 e24a e25c e06f' family)
if [ "$families" != "Tormel Romanization" ]; then
  echo "install_font: fontconfig finds '${families}' for the private-use letters" >&2
  exit 1
fi
echo "install_font: fontconfig finds Tormel Romanization under the prefix"
