#!/usr/bin/env bash
# Replay soak: one capture file of MATCHES generated matches (peer-to-peer and relayed in turn, each
# followed by silence so it ends), replayed with -r. Passes when the match log holds exactly one line per
# match and the monitor's peak memory does not grow with the number of matches (compared with a run
# of a tenth of them).
#   bash scripts/soak_replay.sh [MATCHES] [build-dir]      (1000, build)
set -euo pipefail
cd "$(dirname "$0")/.."
matches="${1:-1000}"
build="${2:-build}"
traffic="$build/tools/vantor_traffic"
monitor="$build/VantorOpponent"
work="$(mktemp -d /tmp/vantor-soak-XXXXXX)"
trap 'rm -rf "$work"' EXIT

# Writes a capture of n matches to $1.
make_capture() {
  local out="$1" n="$2" start=1700000000000000 i
  : >"$work/records"
  for ((i = 0; i < n; i++)); do
    if ((i % 2 == 0)); then
      # 200 messages from 2900 on: a report after 4 s passes 2999, so the match is logged.
      "$traffic" p2p --first 2900 --count 200 --interval-us 33333 --start-us "$start" --write "$work/one.pcap" >/dev/null
    else
      # 26 groups, 230 of every 256 messages lost: more than 24 group changes confirm and log it.
      "$traffic" relayed --count 26 --loss 90 --interval-us 1000 --start-us "$start" --write "$work/one.pcap" >/dev/null
    fi
    if ((i == 0)); then head -c 24 "$work/one.pcap" >"$work/header"; fi
    tail -c +25 "$work/one.pcap" >>"$work/records"
    start=$((start + 20000000))  # 20 s apart: each match has ended before the next starts
  done
  cat "$work/header" "$work/records" >"$out"
}

# Replays $1 in a folder of its own; prints "lines peak-kB".
replay() {
  local capture="$1" dir="$work/run-$2"
  mkdir -p "$dir"
  (cd "$dir" && /usr/bin/time -f "%M" -o "$dir/rss" "$OLDPWD/$monitor" -Z root -r "$capture" --local 198.18.7.1 \
    >"$dir/out" 2>"$dir/err")
  local lines=0
  [ -f "$dir/matchlog.csv" ] && lines=$(($(wc -l <"$dir/matchlog.csv") - 1))
  echo "$lines $(tail -n 1 "$dir/rss")"
}

small=$((matches / 10))
make_capture "$work/small.pcap" "$small"
make_capture "$work/large.pcap" "$matches"
read -r small_lines small_rss < <(replay "$work/small.pcap" small)
start_s=$(date +%s.%N)
read -r large_lines large_rss < <(replay "$work/large.pcap" large)
took=$(echo "$(date +%s.%N) - $start_s" | bc)
echo "replay soak: $small matches -> $small_lines log lines, peak ${small_rss} kB"
echo "replay soak: $matches matches -> $large_lines log lines, peak ${large_rss} kB, ${took}s for $(du -h "$work/large.pcap" | cut -f1)"
status=0
[ "$small_lines" -eq "$small" ] || { echo "FAIL: $small_lines log lines for $small matches"; status=1; }
[ "$large_lines" -eq "$matches" ] || { echo "FAIL: $large_lines log lines for $matches matches"; status=1; }
# Flat: ten times the matches may not take more than 10 % more memory at peak.
[ "$large_rss" -le $((small_rss * 11 / 10)) ] || { echo "FAIL: memory grew from $small_rss kB to $large_rss kB"; status=1; }
exit "$status"
