#!/usr/bin/env bash
# tormel-romanize --reverse where a piece cannot end at a line break, and the order of its
# reports before an invalid line: faults found in review, failing until they are fixed, so
# registered disabled (run it by hand).
# Usage: review_filter.sh PATH-TO-tormel-romanize
set -uo pipefail

# shellcheck source=../tools/cli_harness.sh
source "$(dirname "${BASH_SOURCE[0]}")/../tools/cli_harness.sh"

# A line longer than the longest the filter holds whole (a few MiB), made of one short text
# again and again, reads as that text read on its own again and again: a word kept as Latin
# stays whole wherever the line is cut, and the output does not depend on where that is.
# Each text is tried behind a few letters of padding so that a cut falls at every byte of it.
for text in ' $a' ' et al.' ' [s.n.]' ' i.e.'; do
  short=$(printf '%s' "$text" | "$bin" --reverse 2>/dev/null)
  for pad in 0 1 2 3 4 5 6; do
    perl -e 'print "k" x $ARGV[1], $ARGV[0] x int(5 * 1048576 / length $ARGV[0]), "\n"' "$text" "$pad" >long.txt
    perl -e 'print "\xd0\xba" x $ARGV[1], $ARGV[0] x int(5 * 1048576 / length $ARGV[2]), "\n"' \
      "$short" "$pad" "$text" >want.txt
    for threads in 1 4; do
      TORMEL_THREADS=$threads "$bin" --reverse --quiet long.txt >got.txt 2>/dev/null
      status=$?
      if [ "$status" -eq 0 ] && cmp -s want.txt got.txt; then
        ok
      else
        fail "'$text' behind $pad letters on a 5 MiB line, $threads threads: status $status, $(cmp want.txt got.txt 2>&1)"
      fi
    done
  done
done

# Before an invalid line of a stream, the lines before it are written with their reports, and
# the report of the invalid byte comes after theirs, in the order of the text.
printf 'Windows abc\nx \xff\n' >bad.txt
for threads in 1 4; do
  TORMEL_THREADS=$threads "$bin" --reverse <bad.txt >out.txt 2>err.txt
  status=$?
  order=$(cut -d: -f2 err.txt | tr '\n' ' ')
  if [ "$status" -eq 1 ] && [ "$(cat out.txt)" = 'Windows abc' ] && [ "$order" = '1 1 2 ' ]; then
    ok
  else
    fail "a stream with an invalid second line, $threads threads: status $status, reports on lines $order"
  fi
done

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
