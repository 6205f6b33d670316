# Key places in pixels, as the program lays them out (its layout_dump prints them): letters
# and punctuation by caption, commands by what they do. Sourced by the X11 helper libraries.
#   read_key_places PATH/TO/layout_dump   fills the associative array `keys` with "X Y", the
#                                         middle of each key, where a click lands
declare -A keys=()
read_key_places() {
  local _control action caption x y width height name
  while read -r _control action caption x y width height; do
    [ "$action" = insert ] && name=$caption || name=$action
    keys[$name]="$((x + width / 2)) $((y + height / 2))"
  done < <("$1")
  [ -n "${keys[transliterate]+x}" ] || { echo "no layout from $1"; exit 1; }
}
