#!/usr/bin/env bash
# The match report of a long history: MATCHES matches made with the traffic tool (ten-minute peer-to-peer
# matches with a latency sample a second, relayed matches of 300 groups), analysed once with --json into an
# event file; then, per round, --report is timed on it, the page's size taken, and headless Chromium timed
# three ways:
#   - the browser's own clock: a copy of the page with a few lines of script added at its end (the report
#     itself has none) notes, at the load event, the first contentful paint, the document parsed
#     (DOMContentLoaded) and the load event, in milliseconds from the start of the navigation;
#   - a screenshot of the first screen (the page opened, laid out and painted) against the same screenshot
#     of an empty page, which is the browser's start-up and shutdown alone;
#   - --dump-dom of the page against an empty page, as the browser test opens it (this also serialises the
#     whole 6 MB document back out, which a reader never waits for).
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
chromium_flags=(--headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-sync
  --disable-background-networking --disable-component-update --window-size=1280,900)
chrome() {  # chrome WHAT PAGE: wall milliseconds of headless Chromium making WHAT (--dump-dom, --screenshot)
  local profile begin end
  profile="$(mktemp -d "$work/profile-XXXXXX")"
  begin=$(date +%s%N)
  (cd "$work" && chromium "${chromium_flags[@]}" --user-data-dir="$profile" "$1" "file://$2" >"$work/dom" 2>/dev/null)
  end=$(date +%s%N)
  rm -rf "$profile"
  elapsed_ms "$begin" "$end"
}
# Read back from the dumped document of the timed copy: "paint=N parsed=N load=N".
timing_script='<script>addEventListener("load",()=>{const t=performance.now(),n=performance.getEntriesByType("navigation")[0],p=performance.getEntriesByType("paint").find(e=>e.name=="first-contentful-paint");const d=document.createElement("pre");d.textContent="TIMING paint="+Math.round(p?p.startTime:-1)+" parsed="+Math.round(n.domContentLoadedEventEnd)+" load="+Math.round(t)+" END";document.body.append(d)})</script>'
browser_clock() {  # the timed copy's figures, from the browser's own clock
  chrome --dump-dom "$work/timed.html" >/dev/null
  grep -o 'TIMING paint=[-0-9]* parsed=[0-9]* load=[0-9]* END' "$work/dom" | sed 's/^TIMING //; s/ END$//'
}

: >"$work/write" && : >"$work/load" && : >"$work/paint" && : >"$work/shot" && : >"$work/dump"
for ((r = 1; r <= rounds; r++)); do
  begin=$(date +%s%N)
  (cd "$work" && "$monitor" --report report.html events.jsonl >/dev/null)
  end=$(date +%s%N)
  write=$(elapsed_ms "$begin" "$end")
  sed "s#</body></html>#${timing_script}</body></html>#" "$work/report.html" >"$work/timed.html"
  clock=$(browser_clock)
  shot=$(chrome --screenshot="$work/shot.png" "$work/report.html")
  shot_empty=$(chrome --screenshot="$work/shot-empty.png" "$work/empty.html")
  dump=$(chrome --dump-dom "$work/report.html")
  grep -c '<section class="match"' "$work/dom" >"$work/sections"
  dump_empty=$(chrome --dump-dom "$work/empty.html")
  echo "round $r: report written in ${write} ms; in Chromium: ${clock} ms from the navigation;" \
    "screenshot ${shot} ms (empty page ${shot_empty} ms); dump-dom ${dump} ms (empty page ${dump_empty} ms)"
  echo "$write" >>"$work/write"
  echo "$clock" | sed 's/.*load=//' >>"$work/load"
  echo "$clock" | sed 's/^paint=//; s/ .*//' >>"$work/paint"
  echo $((shot - shot_empty)) >>"$work/shot"
  echo $((dump - dump_empty)) >>"$work/dump"
done
echo "page: $(stat -c %s "$work/report.html") bytes, $(cat "$work/sections") match sections in the browser's page"
echo "median: written in $(median <"$work/write") ms; in Chromium, first paint at $(median <"$work/paint") ms and" \
  "the load event at $(median <"$work/load") ms; screenshot $(median <"$work/shot") ms and dump-dom" \
  "$(median <"$work/dump") ms more than an empty page"
