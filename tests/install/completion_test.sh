#!/usr/bin/env bash
# The bash completion, as bash calls it: options read from the program's --help, adapter names after
# -i, users after -Z, files where a file is asked for, nothing for an address, and values joined by "=".
#   completion_test.sh COMPLETION-FILE PROGRAM
set -uo pipefail

completion="$1" program="$2"
# shellcheck source=/dev/null
source "$completion"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/install/checks.sh
source "$(dirname "$0")/checks.sh"

# Completes the last of the words, as bash would after splitting the line; the candidates, one a line.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _VantorOpponent
  printf '%s\n' "${COMPREPLY[@]}" | sort
}
expect_same() {  # what, expected, got
  [ "$2" = "$3" ] || fail "$1: expected [$(tr '\n' ' ' <<<"$2")], got [$(tr '\n' ' ' <<<"$3")]"
}
expect_has() {  # what, candidate, got
  grep -qxF -- "$2" <<<"$3" || fail "$1: no '$2' among [$(tr '\n' ' ' <<<"$3")]"
}

# --- The real program's options ---------------------------------------------------------------------
options="$(complete_words "$program" -)"
for option in -D --list-interfaces -i --interface -r --read --local -Z --relinquish-privileges --json -h --help \
    --version; do
  expect_has "options" "$option" "$options"
done
# Every candidate is an option the help text shows in its option column, once.
while IFS= read -r option; do
  [[ $option == -* ]] || fail "'$option' offered as an option"
  "$program" --help | grep -qE -- "^ +(-[A-Za-z], )?${option%=}([ =,[]|\$)" || fail "'$option' is not in --help's option column"
done <<<"$options"
expect_same "unique options" "$(sort -u <<<"$options")" "$options"
expect_same "a long option by its start" "--interface" "$(complete_words "$program" --inter)"

# --- Values -----------------------------------------------------------------------------------------
adapters="$(complete_words "$program" -i "")"
for adapter in /sys/class/net/*; do expect_has "adapters after -i" "${adapter##*/}" "$adapters"; done
expect_same "adapters after --interface by their start" "lo" "$(complete_words "$program" --interface l | grep -x lo)"
expect_has "users after -Z" "root" "$(complete_words "$program" -Z ro)"
touch "$work/evening.pcap" "$work/events.jsonl" "$work/late evening.pcap"
expect_same "a capture file after -r" "$work/evening.pcap" "$(complete_words "$program" -r "$work/ev" | grep pcap)"
expect_same "a file name with a blank, whole" "$work/late evening.pcap" "$(complete_words "$program" -r "$work/la")"
expect_same "a file after --json=" "$work/events.jsonl" "$(complete_words "$program" --json = "$work/events" )"
expect_same "a file right after --json=" "$(printf '%s\n' "$work/evening.pcap" "$work/events.jsonl" "$work/late evening.pcap")" \
  "$(complete_words "$program" --json = "$work/")"
expect_same "nothing for an address" "" "$(complete_words "$program" --local 19)"
expect_same "nothing for the adapter number" "" "$(complete_words "$program" -D 1)"

# --- Help texts of other shapes: the parser reads what the table of options writes ------------------
cat >"$work/other" <<'EOF'
#!/bin/sh
cat <<'HELP'
Usage: other [options]
  -w FILE               write what passed the capture filter to FILE
      --color=WHEN      colours and bells: auto, always or never
      --report OUT.html EVENTS...
                        one report from event files
      --summary         a summary line after each match
  -q, --quiet[=LEVEL]   say less
      (- is standard output; --not-an-option in a wrapped line)
HELP
EOF
chmod +x "$work/other"
expect_same "options of another shape" "$(printf '%s\n' --color= --quiet= --report --summary -q -w | sort)" \
  "$(complete_words "$work/other" -)"
expect_same "colour choices" "$(printf '%s\n' always auto never)" "$(complete_words "$work/other" --color = "")"
expect_same "colour choices by their start" "always" "$(complete_words "$work/other" --color = al)"
expect_same "a file after -w" "$work/evening.pcap" "$(complete_words "$work/other" -w "$work/evening")"
expect_same "the report's file" "$work/evening.pcap" "$(complete_words "$work/other" --report "$work/evening")"
expect_same "no value for an option without one" "" "$(complete_words "$work/other" --summary "$work/evening")"

# A program that is not there completes nothing and fails nothing.
expect_same "a missing program" "" "$(complete_words "$work/missing" -)"

end_checks "completion: options, adapters, users, files and joined values as expected"
