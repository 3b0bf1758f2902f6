#!/usr/bin/env bash
# The manual page renders without a warning, and documents every option the program's --help lists.
#   man_page_test.sh MAN-PAGE COMPLETION-FILE PROGRAM
set -uo pipefail

page="$1" completion="$2" program="$3"
# shellcheck source=tests/install/checks.sh
source "$(dirname "$0")/checks.sh"

warnings="$(groff -man -Tutf8 -ww -z "$page" 2>&1)"
[ -z "$warnings" ] || fail "groff warns: $warnings"
if command -v man >/dev/null 2>&1; then
  warnings="$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "man warns: $warnings"
fi
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES ENVIRONMENT EXAMPLES; do
  grep -qx "\.SH \"\{0,1\}$section\"\{0,1\}" "$page" || fail "no $section section"
done

# The options as the completion reads them from --help (one reader of that text for both).
# shellcheck source=/dev/null
source "$completion"
# The heads of the OPTIONS section's paragraphs ("       -r, --read FILE"), not a mention in an example.
heads="$(groff -man -Tascii -P-cbou "$page" 2>/dev/null | sed -n '/^OPTIONS/,/^EXIT STATUS/p' | grep -E '^ {7}-')"
count=0
while read -r option _; do
  count=$((count + 1))
  grep -qE -- "(^|[ ,])${option%=}([ ,=[]|\$)" <<<"$heads" || fail "the page's OPTIONS do not describe $option"
done < <(_VantorOpponent_options "$program")
[ "$count" -ge 10 ] || fail "only $count options read from $program --help"

end_checks "man page: renders cleanly, documents all $count options"
