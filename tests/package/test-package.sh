#!/usr/bin/env bash
# The Debian package as a user meets it: lintian over the .deb, then a fresh Debian 12 root
# (debootstrap, minbase: the least a Debian system has) where `apt-get install ./tormel_*.deb`
# must bring in everything the program needs, the menu entry's command must open the window
# under an X server with a window manager, and removing the package must leave nothing behind:
# after the purge the root must be file for file what a copy of the fresh root becomes with
# only the package's dependencies installed. The roots are made under build/test-package and
# removed at the end; the downloaded packages are kept beside them, so a second run downloads
# nothing.
# Usage (as root): test-package.sh PATH/TO/tormel_VERSION_ARCH.deb
set -euo pipefail

if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "usage: $0 PACKAGE.deb (exactly one)" >&2
  exit 2
fi
[ "$(id -u)" -eq 0 ] || { echo "test-package: debootstrap and chroot need root" >&2; exit 1; }

deb=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
work=$top/build/test-package
root=$work/root
# The fresh root's copy that gets only the dependencies: what the purged root must equal.
twin=$work/root-deps
# Another copy, where the package goes in without the packages it only recommends, as on a
# system set never to install recommendations: what it depends on must be enough to run.
bare=$work/root-bare
suite=bookworm
started=$SECONDS

passes=0
failures=0
ok() { echo "ok: $1"; passes=$((passes + 1)); }
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }
step() { echo "--- $1 ($((SECONDS - started)) s)"; }

in_root() { in_chroot "$root" "$@"; }
in_chroot() {
  local dir=$1
  shift
  chroot "$dir" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}

# The first enabled deb source of the host's own apt configuration that serves SUITE with
# the main component, in either of apt's formats. The test uses whatever mirror the machine is
# set up with, and so reaches only what the machine itself reaches.
host_mirror() {
  local want=$1 f
  {
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -r "$f" ] && { cat "$f"; echo; }
    done
  } | awk -v suite="$want" '
    function flush() {
      if (types ~ /(^| )deb( |$)/ && enabled != "no" && (" " suites " ") ~ (" " suite " ") &&
          (" " comps " ") ~ / main / && !found) { split(uris, u, " "); print u[1]; found = 1 }
      types = uris = suites = comps = ""; enabled = "yes"
    }
    BEGIN { enabled = "yes" }
    /^[ \t]*#/ { next }
    /^[ \t]*$/ { flush(); next }
    {
      key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ +/, ""); val = $0
      if (key == "types") types = val
      else if (key == "uris") uris = val
      else if (key == "suites") suites = val
      else if (key == "components") comps = val
      else if (key == "enabled") enabled = tolower(val)
    }
    END { flush() }' || true
  {
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -r "$f" ] && cat "$f"
    done
  } | awk -v suite="$want" '
    $1 == "deb" {
      i = 2
      if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
      if ($(i + 1) != suite) next
      for (j = i + 2; j <= NF; j++) if ($j == "main" && !found) { print $i; found = 1 }
    }' || true
}

# Files and folders of the root, with a checksum of each file; what programs and caches
# outside the package's control write at run time is left out. Under /var/cache only names
# count: caches there are rebuilt with time stamps in them.
snapshot() {
  local dir=$1 skip=(-path ./proc -o -path ./sys -o -path ./dev -o -path ./run -o -path ./tmp
    -o -path ./root -o -path ./var/log -o -path ./var/lib/apt -o -path ./var/cache/apt
    -o -path ./var/lib/dpkg -o -path ./var/cache/debconf -o -path ./var/cache/ldconfig)
  (
    cd "$dir"
    find . -xdev \( "${skip[@]}" \) -prune -o -printf '%y %m %p\n'
    # The machine ID is random, made once by whichever dependency needs it first.
    find . -xdev \( "${skip[@]}" -o -path ./var/cache -o -path ./etc/machine-id \
      -o -path ./var/lib/dbus/machine-id \) -prune -o -type f -print0 |
      xargs -0 -r sha256sum
  ) | LC_ALL=C sort
}

remove_root() {
  local dir=$1
  [ -d "$dir" ] || return 0
  if mountpoint -q "$dir/proc"; then umount "$dir/proc" || umount -l "$dir/proc"; fi
  # Never delete through a mount into the host's own tree.
  if findmnt -rn -o TARGET | grep -q "^$dir\(/\|\$\)"; then
    echo "test-package: something is still mounted under $dir; not removing it" >&2
    return 1
  fi
  rm -rf --one-file-system "$dir"
}
remove_roots() { remove_root "$root" && remove_root "$twin" && remove_root "$bare"; }
twin_pid=
trap '[ -z "$twin_pid" ] || wait "$twin_pid" 2>/dev/null || true; remove_roots' EXIT

step "lintian"
lintian_out=$work/lintian.txt
mkdir -p "$work"
if lintian --fail-on error --display-info "$deb" >"$lintian_out" 2>&1; then
  ok "lintian reports no errors"
else
  fail "lintian reports errors"
fi
grep -E '^[EWI]: ' "$lintian_out" || true

step "a fresh Debian 12 root"
mirror=$(host_mirror "$suite" | head -n1)
security=$(host_mirror "$suite-security" | head -n1)
echo "mirror: $mirror${security:+, security: $security}"
[ -n "$mirror" ] || { echo "test-package: the host's apt sources name no $suite main" >&2; exit 1; }
remove_roots
mkdir -p "$work/debootstrap-cache" "$work/apt-archives"
debootstrap --variant=minbase --cache-dir="$work/debootstrap-cache" "$suite" "$root" "$mirror" \
  >"$work/debootstrap.log" 2>&1 || { tail -n 20 "$work/debootstrap.log"; exit 1; }
# Maintainer scripts must not start services inside the root.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
# A root that is thrown away needs no fsync after every file dpkg writes.
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/unsafe-io"
rm -f "$root/etc/apt/sources.list"
{
  printf 'Types: deb\nURIs: %s\nSuites: %s %s-updates\nComponents: main\n' "$mirror" "$suite" "$suite"
  [ -z "$security" ] || printf '\nTypes: deb\nURIs: %s\nSuites: %s-security\nComponents: main\n' \
    "$security" "$suite"
} >"$root/etc/apt/sources.list.d/debian.sources"
cp -n "$work/apt-archives"/*.deb "$root/var/cache/apt/archives/" 2>/dev/null || true
cp -a "$root" "$twin"
cp -a "$root" "$bare"
for dir in "$root" "$twin" "$bare"; do mount -t proc proc "$dir/proc"; done
in_root apt-get update -q >"$work/apt.log" 2>&1 || { tail -n 20 "$work/apt.log"; exit 1; }
cp "$deb" "$root/tmp/"
cp "$deb" "$bare/tmp/"
# The copy gets the dependencies meanwhile, as apt-get would install them for the package.
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
{
  in_chroot "$twin" apt-get update -q &&
    in_chroot "$twin" apt-get satisfy -y -q "$depends${recommends:+, $recommends}"
} >"$work/apt-deps.log" 2>&1 &
twin_pid=$!

step "apt-get install ./$(basename "$deb")"
if in_root sh -c 'cd /tmp && apt-get install -y -q ./tormel_*.deb' >>"$work/apt.log" 2>&1; then
  ok "apt-get install ./tormel_*.deb in a fresh root"
else
  tail -n 30 "$work/apt.log"
  fail "apt-get install ./tormel_*.deb in a fresh root"
fi
cp -n "$root/var/cache/apt/archives/"*.deb "$work/apt-archives/" 2>/dev/null || true
# shellcheck disable=SC2016 # a dpkg-query format, not a shell expansion
status=$(in_root dpkg-query -W -f='${Status}' tormel 2>/dev/null || true)
if [ "$status" = "install ok installed" ]; then ok "tormel is installed"; else fail "tormel is installed (status: $status)"; fi
in_root dpkg-query -L tormel >"$work/files.txt" 2>/dev/null || true
if file -L "$root/usr/bin/tormel" | grep -q ', stripped'; then
  ok "the installed binary is stripped"
else
  fail "the installed binary is stripped: $(file -L "$root/usr/bin/tormel")"
fi

step "the menu entry's command under X"
if bash "$top/scripts/with-xvfb" bash "$top/tests/e2e/menu_entry.sh" \
  "$root/usr/share/applications/org.tormel.Tormel.desktop" "$root"; then
  ok "the menu entry's command opens the window, of the class the entry names, and closes"
else
  fail "the menu entry's command opens the window, of the class the entry names, and closes"
fi

step "without recommended packages"
if in_chroot "$bare" apt-get update -q >"$work/apt-bare.log" 2>&1 &&
  in_chroot "$bare" sh -c 'cd /tmp && apt-get install -y -q --no-install-recommends ./tormel_*.deb' \
    >>"$work/apt-bare.log" 2>&1; then
  ok "apt-get install --no-install-recommends ./tormel_*.deb"
  if bash "$top/scripts/with-xvfb" bash "$top/tests/e2e/menu_entry.sh" \
    "$bare/usr/share/applications/org.tormel.Tormel.desktop" "$bare"; then
    ok "without recommended packages the menu entry's command opens the window and closes"
  else
    fail "without recommended packages the menu entry's command opens the window and closes"
  fi
else
  tail -n 20 "$work/apt-bare.log"
  fail "apt-get install --no-install-recommends ./tormel_*.deb"
fi
remove_root "$bare"

step "apt-get purge tormel"
if in_root apt-get purge -y -q tormel >>"$work/apt.log" 2>&1; then ok "apt-get purge tormel"; else fail "apt-get purge tormel"; fi
left=()
while read -r p; do
  [ "$p" = "/." ] && continue
  [ -e "$root$p" ] || [ -L "$root$p" ] || continue
  # A folder that another installed package also ships stays, as it should.
  if [ -d "$root$p" ] && in_root dpkg-query -S "$p" >/dev/null 2>&1; then continue; fi
  left+=("$p")
done <"$work/files.txt"
if [ ${#left[@]} -eq 0 ] && [ -s "$work/files.txt" ]; then
  ok "none of the package's $(wc -l <"$work/files.txt") paths is left after purge"
else
  fail "paths left after purge: ${left[*]:-(the package listed no files)}"
fi
named=$(find "$root" -xdev -iname '*tormel*' -not -path "$root/tmp/*" -not -path "$root/root/*" \
  -not -path "$root/var/log/*" -not -path "$root/var/cache/apt/*" 2>/dev/null || true)
if [ -z "$named" ]; then ok "no file named after tormel is left"; else fail "left behind: $named"; fi
cached=$(grep -rli tormel "$root/etc" "$root/usr/share/applications" "$root/usr/share/icons" \
  "$root/usr/share/metainfo" "$root/usr/share/man" "$root/var/cache" "$root/var/lib" \
  --exclude-dir=apt --exclude-dir=dpkg 2>/dev/null || true)
if [ -z "$cached" ]; then ok "no menu, icon or metadata cache still names tormel"; else fail "still naming tormel: $cached"; fi

step "the purged root against the copy with only the dependencies"
if wait "$twin_pid"; then
  snapshot "$twin" >"$work/dependencies-only.txt"
  snapshot "$root" >"$work/purged.txt"
  if diff -u "$work/dependencies-only.txt" "$work/purged.txt" >"$work/snapshot.diff"; then
    ok "the purged root is the root with only the dependencies installed"
  else
    head -n 40 "$work/snapshot.diff"
    fail "the purged root is the root with only the dependencies installed"
  fi
else
  tail -n 20 "$work/apt-deps.log"
  fail "apt-get satisfy the package's dependencies in the copy"
fi

step "cleaning up"
remove_roots
trap - EXIT
echo "test-package: $((SECONDS - started)) s"
echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
