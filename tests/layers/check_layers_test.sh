#!/usr/bin/env bash
# The layer check on small source trees: what it allows, what it refuses and what it only notes.
# Usage: tests/layers/check_layers_test.sh CHECK_SCRIPT
set -uo pipefail
check="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0

# A tree with folders low, mid and high; mid may use low, and the wrong-way line lets low use high.
make_tree() {
  rm -rf "$scratch/src" && mkdir -p "$scratch/src"/{low,mid,high}
  cat >"$scratch/src/layers.txt" <<'TABLE'
[layers]
low
mid    low      # a comment after the folders
high   low mid
[wrong way]
low    high
TABLE
  printf '#include "low/a.h"\n#include "high/b.h"\n' >"$scratch/src/low/a.cpp"
  printf '#include "low/a.h"\n#include "traffic/udp_frame.h"\n#include "mid/m.h"\n' >"$scratch/src/mid/m.cpp"
  printf '#include "mid/m.h"\n  #  include "low/a.h"\n' >"$scratch/src/high/h.h"
}

# expect NAME STATUS PATTERN: the check on the scratch tree exits with STATUS and prints PATTERN (if any).
expect() {
  local name="$1" status="$2" pattern="$3" output actual
  output="$(bash "$check" "$scratch" 2>&1)"
  actual=$?
  if [ "$actual" != "$status" ] || { [ -n "$pattern" ] && ! grep -qE -- "$pattern" <<<"$output"; } ||
     { [ -z "$pattern" ] && [ -n "$output" ]; }; then
    echo "FAIL $name: exit $actual, output:"; echo "$output"; failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

make_tree
expect "a tree that keeps to its table passes quietly" 0 ""

make_tree
printf '#include "mid/m.h"\n' >>"$scratch/src/low/a.cpp"
expect "an include up the layers fails, naming file and line" 1 '^src/low/a\.cpp:3: low may not include mid'

make_tree
printf ' #  include "high/h.h"\n' >"$scratch/src/mid/later.h"
expect "an include in a header fails too" 1 '^src/mid/later\.h:1: mid may not include high'

make_tree
mkdir "$scratch/src/extra" && printf '#include "low/a.h"\n' >"$scratch/src/extra/x.cpp"
expect "a folder without a line fails" 1 '^src/extra/ has no line'

make_tree
rm -r "$scratch/src/high" && sed -i 's/^low    high$//' "$scratch/src/layers.txt"
expect "a line for a missing folder fails" 1 'names high, which is no folder'

make_tree
printf '#include "low/a.h"\n' >"$scratch/src/low/a.cpp"
expect "a wrong-way line no longer used is noted, not failed" 0 '^note: low no longer includes high'

[ "$failures" -eq 0 ]
