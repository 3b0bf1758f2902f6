#!/usr/bin/env bash
# The match report of a long history: MATCHES matches made with the traffic tool (ten-minute peer-to-peer
# matches with a latency sample a second, relayed matches of 300 groups), analysed once with --json into an
# event file; then --report is timed on it, the page's size taken, and headless Chromium timed opening it
# (beside the same browser opening an empty page, which is its start-up alone; wall time and the CPU
# seconds of the processes it waits for, which a shared machine disturbs less).
#   bash bench/report_history.sh [MATCHES] [build-dir] [ROUNDS]      (1000, build, 3)
# Prints each round and the medians. KEEP=1 keeps the work folder (events, page); EVENTS=FILE times the
# report of that event file instead of making a new history.
set -euo pipefail
cd "$(dirname "$0")/.."
matches="${1:-1000}"
build="$(realpath "${2:-build}")"
rounds="${3:-3}"
traffic="$build/tools/vantor_traffic"
monitor="$build/VantorOpponent"
for program in "$monitor" "$traffic"; do
  [ -x "$program" ] || { echo "missing $program: build first" >&2; exit 1; }
done
command -v chromium >/dev/null || { echo "chromium is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
work="$(mktemp -d /tmp/vantor-report-XXXXXX)"
trap 'if [ "${KEEP:-0}" = 1 ]; then echo "kept: $work"; else rm -rf "$work"; fi' EXIT
as_root=()
[ "$(id -u)" = 0 ] && as_root=(-Z root)

if [ -n "${EVENTS:-}" ]; then
  cp "$EVENTS" "$work/events.jsonl"
else
# The capture goes to the monitor through a pipe (standard input), so the history never needs the disk
# room of its gigabyte of frames: the file header once, then each match's frames.
echo "analysing $matches generated matches..."
start=1700000000000000
{
  for ((i = 0; i < matches; i++)); do
    server="198.19.$((i % 7)).$((2 + i % 13))"
    latency=$((20 + (i * 37) % 280))
    if ((i % 2 == 0)); then
      "$traffic" p2p --remote "$server" --remote-port 40001 --count 18000 --interval-us 33333 --loss $((i % 5)) \
        --latency-ms "$latency" --start-us "$start" --write "$work/one.pcap" >/dev/null
      span=640
    else
      "$traffic" relayed --remote "$server" --remote-port 30001 --count 300 --loss $((50 + i % 40)) \
        --sample-ms 1000 --latency-ms "$latency" --start-us "$start" --write "$work/one.pcap" >/dev/null
      span=120
    fi
    if ((i == 0)); then head -c 24 "$work/one.pcap"; fi
    tail -c +25 "$work/one.pcap"
    start=$((start + span * 1000000))  # each match has ended before the next begins
  done
} | (cd "$work" && "$monitor" "${as_root[@]}" --local 198.18.7.1 --json events.jsonl -r - >/dev/null 2>analysis.err)
tail -n 1 "$work/analysis.err" | head -c 300
fi
grep -c '"type":"match_end"' "$work/events.jsonl" | sed 's/^/match ends in the event file: /'
echo "event file: $(($(stat -c %s "$work/events.jsonl") / 1024)) KiB, $(wc -l <"$work/events.jsonl") events"

elapsed_ms() { echo $((($2 - $1) / 1000000)); }
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
echo '<!DOCTYPE html><html><body></body></html>' >"$work/empty.html"
browser() {  # browser PAGE: wall milliseconds and CPU seconds of headless Chromium loading and dumping it
  local profile begin end
  profile="$(mktemp -d "$work/profile-XXXXXX")"
  begin=$(date +%s%N)
  /usr/bin/time -o "$work/cpu" -f "%U %S" chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-sync \
    --disable-background-networking --disable-component-update --user-data-dir="$profile" \
    --dump-dom "file://$1" >"$work/dom" 2>/dev/null
  end=$(date +%s%N)
  rm -rf "$profile"
  echo "$(elapsed_ms "$begin" "$end") ms ($(awk '{print $1 + $2}' "$work/cpu") s CPU)"
}

: >"$work/write" && : >"$work/render" && : >"$work/empty"
for ((r = 1; r <= rounds; r++)); do
  begin=$(date +%s%N)
  (cd "$work" && "$monitor" --report report.html events.jsonl >/dev/null)
  end=$(date +%s%N)
  write=$(elapsed_ms "$begin" "$end")
  render=$(browser "$work/report.html")
  grep -c '<section class="match"' "$work/dom" >"$work/sections"
  empty=$(browser "$work/empty.html")
  echo "round $r: report written in ${write} ms, opened in Chromium in ${render} (an empty page: ${empty})"
  echo "$write" >>"$work/write"
  echo "$render" >>"$work/render"
  echo "$empty" >>"$work/empty"
done
echo "page: $(stat -c %s "$work/report.html") bytes, $(cat "$work/sections") match sections in the browser's page"
echo "median: written in $(median <"$work/write") ms, opened in $(median <"$work/render") ms," \
  "empty page $(median <"$work/empty") ms (wall; the CPU seconds are in the rounds)"
