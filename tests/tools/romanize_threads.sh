#!/usr/bin/env bash
# tormel-romanize --reverse on several threads against one: the same output, reports and exit
# status, byte for byte, on files and pipes of several pieces, with reports on both sides of
# every edge between the pieces and their parts, and when the input or the output fails midway.
# And the dictionary: opened only for a text that asks it about a word.
# Usage: romanize_threads.sh PATH-TO-tormel-romanize
set -uo pipefail

# shellcheck source=cli_harness.sh
source "$(dirname "${BASH_SOURCE[0]}")/cli_harness.sh"

# A few MiB of romanized lines (the pieces are a mebibyte): "shch" read both ways, words left as
# Latin, marks and ties, a letter outside the BMP (U+1F600, \xf0\x9f\x98\x80, one column), and
# a line longer than a piece, whose reports' columns count on across pieces and parts.
perl -e '
  for my $i (0 .. 21999) {
    printf "%d. Shchuka i veshch%d, Windows XIV \$a t\xcd\xa1sar\xca\xb9 \xf0\x9f\x98\x80 vesnushchatyi\xcc\x86\n", $i, $i % 7;
    print "I\xcd\xa1Azyk e\xcc\x88zh obshchestvo; [s.n.] bor\xc5\xa1ch\n" if $i % 5 == 0;
    if ($i == 12000) {
      printf "khrushch%d i\xcd\xa1a Linux ", $_ % 13 for 0 .. 39999;
      print "\n";
    }
  }' >many.txt
size=$(wc -c <many.txt)
[ "$size" -gt 2500000 ] || fail "the file is only $size bytes"

# same NAME ARGS...: the run on each number of threads against the run on one, its output,
# reports and status, the input a file named in ARGS or standard input from $input.
input=/dev/null
same() {
  local name=$1
  shift
  TORMEL_THREADS=1 "$bin" "$@" <"$input" >one.out 2>one.err
  local one=$?
  [ -s one.err ] || fail "$name: no report on one thread"
  for threads in 2 4 7; do
    TORMEL_THREADS=$threads "$bin" "$@" <"$input" >more.out 2>more.err
    local more=$?
    if [ "$more" -eq "$one" ] && cmp -s one.out more.out && cmp -s one.err more.err; then
      ok
    else
      fail "$name on $threads threads: status $more against $one; $(cmp one.out more.out; cmp one.err more.err)"
    fi
  done
  printf '%s\n' "$one" >status.txt
}

same "a named file" --reverse many.txt
[ "$(cat status.txt)" -eq 0 ] && ok || fail "a named file: status $(cat status.txt)"
[ "$(wc -l <one.err)" -gt 50000 ] && ok || fail "a named file: only $(wc -l <one.err) reports"
same "counts only" --reverse --quiet many.txt
same "every word read" --reverse --all-latin many.txt
same "two files, one after the other" --reverse many.txt many.txt
input=many.txt
same "standard input" --reverse
same "Ukrainian" --reverse --lang=uk -

# A bad byte after the first pieces: a named file writes nothing, a stream every line before it.
{ head -c 1500000 many.txt; printf 'bad \xff byte\n'; tail -c 1000000 many.txt; } >bad.txt
input=/dev/null
same "a named file with a bad byte midway" --reverse bad.txt
[ "$(cat status.txt)" -eq 1 ] && [ ! -s one.out ] && ok || fail "a bad named file: status $(cat status.txt)"
input=bad.txt
same "a stream with a bad byte midway" --reverse
[ "$(cat status.txt)" -eq 1 ] && [ -s one.out ] && ok || fail "a bad stream: status $(cat status.txt)"
# A stream ending inside a sequence.
{ head -c 2000000 many.txt; printf 'cut \xd0'; } >cut.txt
input=cut.txt
same "a stream cut inside a sequence" --reverse

# A word kept as Latin across the edge of the first mebibyte, where the first piece is read:
# "$a" kept whole, on one thread or more, in a file as through a pipe.
for at in 1 2 3 4 5; do
  perl -e 'print substr("kniga " x 200000, 0, 1048576 - $ARGV[0]), "\$a tom\n"' "$at" >edge.txt
  for threads in 1 4; do
    TORMEL_THREADS=$threads "$bin" --reverse edge.txt >edge.out 2>edge.err
    { [ "$(tail -c 10 edge.out)" = '$a том' ] &&
      grep -q '"\$a" left as Latin: it is a subfield code' edge.err; } && ok ||
      fail "\$a $at bytes before the first mebibyte ends, $threads threads: $(tail -c 10 edge.out)"
  done
done

# The output failing midway: the same reports before it, and the same complaint.
input=/dev/null
for threads in 1 4; do
  TORMEL_THREADS=$threads "$bin" --reverse many.txt >/dev/full 2>full-$threads.err
  printf '%s\n' "$?" >>full-$threads.err
done
cmp -s full-1.err full-4.err && grep -q 'cannot write the output' full-4.err && ok ||
  fail "a full disk: $(tail -n 2 full-1.err) against $(tail -n 2 full-4.err)"
# A reader that stops early ends the run as it would on one thread.
TORMEL_THREADS=4 "$bin" --reverse many.txt 2>/dev/null | head -c 100000 >/dev/null
status=${PIPESTATUS[0]}
[ "$status" -ne 0 ] && ok || fail "a closed pipe: status $status"

# Only a number of threads from 1 to 64.
for threads in 0 65 two 1x -1 ''; do
  TORMEL_THREADS=$threads "$bin" --reverse many.txt >out.txt 2>err.txt
  status=$?
  { [ "$status" -eq 2 ] && [ ! -s out.txt ] && grep -q 'TORMEL_THREADS' err.txt; } && ok ||
    fail "TORMEL_THREADS='$threads': status $status, $(cat err.txt)"
done
# --help and --version answer whatever the environment names.
for option in --help --version; do
  TORMEL_THREADS=two TORMEL_KERNEL=nosuch "$bin" "$option" >out.txt 2>err.txt
  status=$?
  { [ "$status" -eq 0 ] && [ -s out.txt ] && [ ! -s err.txt ]; } && ok ||
    fail "$option with TORMEL_THREADS=two: status $status, $(cat err.txt)"
done

# A line longer than the longest held whole (a few MiB), one short text again and again, reads
# as that text read on its own again and again: a word or phrase kept as Latin stays whole
# wherever the line is cut. The first text has no place to cut; the second has places between
# its words. Behind a few letters of padding, so that a cut after any separator would fall in
# each of the first text's words, and on one thread and on several.
long_line() { # TEXT PAD THREADS
  local short
  short=$(printf '%s' "$1" | TORMEL_THREADS=1 "$bin" --reverse 2>/dev/null)
  perl -e 'print "k" x $ARGV[1], $ARGV[0] x int(4.5 * 1048576 / length $ARGV[0]), "\n"' "$1" "$2" >long.txt
  perl -e 'print "\xd0\xba" x $ARGV[1], $ARGV[0] x int(4.5 * 1048576 / length $ARGV[2]), "\n"' \
    "$short" "$2" "$1" >want.txt
  TORMEL_THREADS=$3 "$bin" --reverse --quiet long.txt >got.txt 2>/dev/null
  local status=$?
  { [ "$status" -eq 0 ] && cmp -s want.txt got.txt; } && ok ||
    fail "'$1' behind $2 letters on a long line, $3 threads: status $status, $(cmp want.txt got.txt 2>&1)"
}
for pad in 0 1 2 3 4 5 6; do
  long_line ' $a et al. [s.n.] i.e. pt. L' "$pad" 4
done
for pad in 0 1 2 3; do
  for threads in 1 4; do
    long_line ' istoriia Tolstoi et al. [sine loco] vyp. IV $aWindows' "$pad" "$threads"
  done
done

# A stream's invalid line: the lines before it are written with their reports, and the invalid
# byte's report comes after theirs, in the order of the text.
printf 'Windows abc\nx \xff\n' >bad-second.txt
for threads in 1 4; do
  TORMEL_THREADS=$threads "$bin" --reverse <bad-second.txt >out.txt 2>err.txt
  status=$?
  order=$(cut -d: -f2 err.txt | tr '\n' ' ')
  { [ "$status" -eq 1 ] && [ "$(cat out.txt)" = 'Windows abc' ] && [ "$order" = '1 1 2 ' ]; } && ok ||
    fail "a stream with an invalid second line, $threads threads: status $status, reports on lines $order"
done

# The dictionary is read only for a text with a word to ask it about: strace sees its files
# opened for "shch", never for a text without one. LeakSanitizer cannot run under ptrace.
dictionary_opens() {
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace -f -qq -o opens.txt -e trace=open,openat \
    "$bin" --reverse "$@" >/dev/null 2>&1
  grep -cE 'ru_RU\.(aff|dic)"' opens.txt
}
printf 'Privet, mir: Windows XIV\n' >no-place.txt
printf 'Privet, shchuka\n' >place.txt
[ "$(dictionary_opens no-place.txt)" -eq 0 ] && ok || fail "a text with no place opened the dictionary"
if [ -f /usr/share/hunspell/ru_RU.dic ]; then
  [ "$(dictionary_opens place.txt)" -gt 0 ] && ok || fail "a text with a place never opened the dictionary"
fi

# A dictionary that cannot be opened is passed over for the next one on the path, as before
# it was opened lazily: first on DICPATH, an encoding no converter has.
mkdir broken
printf 'SET NO-SUCH-ENCODING\n' >broken/ru_RU.aff
printf '1\nshchuka\n' >broken/ru_RU.dic
for threads in 1 4; do
  TORMEL_THREADS=$threads "$bin" --reverse many.txt >plain.out 2>plain.err
  TORMEL_THREADS=$threads DICPATH=$work/broken "$bin" --reverse many.txt >broken.out 2>broken.err
  cmp -s plain.out broken.out && cmp -s plain.err broken.err && ok ||
    fail "a broken dictionary first on the path, $threads threads"
done

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
