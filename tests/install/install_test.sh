#!/usr/bin/env bash
# `cmake --install` into a throw-away prefix, then the installed program, started through its link in
# bin/ from another folder, analyses captures as the built one does and finds its location tools and data.
#   install_test.sh CMAKE BUILD-DIR SOURCE-DIR TRAFFIC-TOOL
set -euo pipefail

cmake_command="$1" build="$2" source="$3" traffic="$4"
golden="$source/tests/data/golden"
fixtures="$source/tests/location/fixtures/iparea"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/usr"
# shellcheck source=tests/install/checks.sh
source "$(dirname "$0")/checks.sh"

"$cmake_command" --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log" >&2; exit 1; }

# --- The layout -------------------------------------------------------------------------------------
private="$prefix/lib/vantoropponent"
for program in "$private/VantorOpponent" "$private/iparea/iparea_Tallowen" "$private/iparea/iparea_ipv6" \
    "$private/iparea/iparea_Corvane" "$private/iparea/iparea_asn" "$private/fetch_location_data.sh"; do
  { [ -f "$program" ] && [ -x "$program" ]; } || fail "$program is not an installed program"
done
for file in "$private/make_asn_database.pl" "$prefix/share/man/man1/VantorOpponent.1.gz" \
    "$prefix/share/bash-completion/completions/VantorOpponent" "$prefix/share/doc/vantoropponent/events.md"; do
  [ -s "$file" ] || fail "$file is missing"
done
# A relative link: the tree works wherever it is unpacked or moved.
link="$(readlink "$prefix/bin/VantorOpponent" || true)"
[ "$link" = "../lib/vantoropponent/VantorOpponent" ] || fail "bin/VantorOpponent links to '$link'"
# The data is not part of the install, and nothing of the build's own folders comes along.
stray="$(find "$prefix" -name '*.mmdb' -o -name 'vantor_traffic' -o -name 'test_*')"
[ -z "$stray" ] || fail "installed but not meant to be: $stray"

# The installed program as a player starts it: by name through PATH, from a folder of their own, with
# nothing of the build's environment.
mkdir "$work/evening"
cd "$work/evening"
# Root stays root quietly (and may write into the test's folders).
as_root=()
[ "$(id -u)" -eq 0 ] && as_root=(-Z root)
run_installed() {  # LANG, data folder, arguments...
  local lang="$1" data="$2"
  shift 2
  env -i PATH="$prefix/bin:/usr/bin:/bin" HOME="$work/home" TZ=UTC LANG="$lang" ${data:+VANTOR_DATA_DIR="$data"} \
    VantorOpponent "${as_root[@]}" "$@" </dev/null
}

# --- The golden capture: the installed program is the built one -------------------------------------
cp "$golden/matches.pcap" .
if run_installed C "" -r matches.pcap >output.txt 2>errors.txt; then
  same_but_colours output.txt "$golden/expected_output.txt" ||
    fail "the golden capture's output differs: $(diff output.txt "$golden/expected_output.txt" | head -5)"
  cmp -s matchlog.csv "$golden/expected_matchlog.csv" || fail "the golden capture's match log differs"
else
  fail "the installed program ended with status $? on the golden capture: $(cat errors.txt)"
fi
rm -f matchlog.csv

# --- Locations: the tools beside the program's real path, reading the data folder ---------------------
# A relayed match with a server in a network the test databases place in Tokyo (a file, never sent).
"$traffic" relayed --remote 192.0.2.1 --remote-port 30001 --count 40 --start-us 1700000000000000 \
  --write tokyo.pcap >/dev/null
check_location() {  # LANG, expected location text
  rm -f matchlog.csv
  local output
  output="$(run_installed "$1" "$fixtures" -r tokyo.pcap 2>&1)" || fail "status $? with LANG=$1: $output"
  grep -qF "Opponent: 192.0.2.1:30001 Local 198.18.7.1:40000,  	$2" <<<"$output" ||
    fail "with LANG=$1 the announcement has no '$2': $(grep Opponent <<<"$output")"
  local logged
  logged="$(tail -n 1 matchlog.csv | cut -d, -f5,6)"
  [ "$logged" = "$2,192.0.2.1" ] || fail "with LANG=$1 the match log's location is '$logged'"
}
check_location C "/Chiyoda City Japan"
# The Chinese tool too.
check_location zh_CN.UTF-8 "日本 东京都/Chiyoda City Japan"

# A link to the link, somewhere else entirely: the real path still decides.
ln -s "$prefix/bin/VantorOpponent" "$work/home-bin-VantorOpponent"
rm -f matchlog.csv
env -i TZ=UTC LANG=C VANTOR_DATA_DIR="$fixtures" "$work/home-bin-VantorOpponent" "${as_root[@]}" \
  -r tokyo.pcap </dev/null >/dev/null 2>&1 || fail "started through a second link: status $?"
grep -qF "/Chiyoda City Japan,192.0.2.1" matchlog.csv 2>/dev/null || fail "started through a second link, no location"

end_checks "installed into $prefix: layout, golden output and locations as built"
