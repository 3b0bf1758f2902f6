# shellcheck shell=bash
# Checks that go on after a failure, for the install tests: each failure is said, and the test ends
# with them counted.
#   source checks.sh; fail "what went wrong"; ...; end_checks "what passed"

failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# Ends the test: status 1 after any failure, else the line of what passed.
end_checks() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "$1"
}

# True when two console texts are the same once colour sequences and bells are left out: whether a
# file gets colours depends on --color, not on how the program was installed.
same_but_colours() {
  local plain='s/\x1b\[[0-9;]*m//g; s/\x07//g'
  cmp -s <(sed "$plain" "$1") <(sed "$plain" "$2")
}
