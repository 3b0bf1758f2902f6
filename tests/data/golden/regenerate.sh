#!/usr/bin/env bash
# Rewrites the expected output of the golden capture after an intended change of the monitor's texts
# or analysis. With --capture it first makes the capture itself again with the traffic tool.
# Usage: tests/data/golden/regenerate.sh [--capture] [build-dir]   (build-dir defaults to build)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
remake_capture=0
if [[ "${1:-}" == "--capture" ]]; then
  remake_capture=1
  shift
fi
build="$(cd "${1:-$here/../../../build}" && pwd)"
monitor="$build/VantorOpponent"
traffic="$build/tools/vantor_traffic"

if [[ $remake_capture == 1 ]]; then
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  start=1700000000000000  # 2023-11-14 22:13:20 UTC
  at() { echo $((start + $1 * 1000000)); }
  # A relayed match with some loss, a speed test of two servers, a peer-to-peer match, and a relayed
  # match that stops before it is confirmed; each road after the previous one has ended.
  "$traffic" relayed --remote 198.19.0.2 --remote-port 30001 --count 40 --loss 5 --start-us "$(at 0)" \
    --write "$work/1.pcap"
  "$traffic" speed --server 198.19.1.1 --server 198.19.1.2 --count 10 --latency-ms 30 --start-us "$(at 100)" \
    --write "$work/2.pcap"
  "$traffic" p2p --remote 198.19.0.3 --remote-port 40001 --count 3200 --loss 2 --latency-ms 40 \
    --start-us "$(at 200)" --write "$work/3.pcap"
  "$traffic" relayed --remote 198.19.0.4 --remote-port 30002 --count 6 --start-us "$(at 400)" \
    --write "$work/4.pcap"
  # Same tool, same link type: the files join into one by dropping the later ones' 24-byte file header.
  { cat "$work/1.pcap"; for f in 2 3 4; do tail -c +25 "$work/$f.pcap"; done; } > "$here/matches.pcap"
fi

run="$(mktemp -d)"
trap 'rm -rf "$run" ${work:+"$work"}' EXIT
cp "$here/matches.pcap" "$run/"
# The expected output is what a terminal gets: colours and bells included, although it goes to a file.
as_root=()
[[ "$(id -u)" == 0 ]] && as_root=(-Z root)
(cd "$run" && TZ=UTC LANG=C "$monitor" "${as_root[@]}" --color=always --json expected_events.jsonl -r matches.pcap < /dev/null \
   > expected_output.txt 2> expected_errors.txt)
# Standard error holds only the analysis's findings: what it read and each match logged or not.
if [[ "$(head -c 9 "$run/expected_errors.txt")" != "Analysed " ]]; then
  echo "the analysis wrote more than its findings to standard error:" >&2
  cat "$run/expected_errors.txt" >&2
  exit 1
fi
cp "$run/expected_output.txt" "$run/expected_errors.txt" "$run/expected_events.jsonl" "$run/matchlog.csv" "$here/"
mv "$here/matchlog.csv" "$here/expected_matchlog.csv"
echo "expected output rewritten in $here"
