#!/usr/bin/env bash
# Memory under a flood of forged stations: a capture file with STATIONS forged local senders (each a
# pairing from the next address of the local prefix, a console of the house in appearance) and then a
# real peer-to-peer match, analysed with -r. Prints the monitor's peak resident memory and whether the
# real match was still logged.
# Usage: bench/station_flood.sh [BUILD_DIR] [STATIONS]      (build, 20000)
# MAX_PEAK_MIB=X: exits with status 1 when the peak is above X MiB or the real match has no log line.
set -euo pipefail
cd "$(dirname "$0")/.."

build="$(realpath "${1:-build}")"
stations="${2:-20000}"
monitor="${MONITOR:-$build/VantorOpponent}"
traffic="$build/tools/vantor_traffic"
for program in "$monitor" "$traffic"; do
  [ -x "$program" ] || { echo "missing $program: build first" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is not installed" >&2; exit 1; }

work="$(mktemp -d /tmp/vantor-stations.XXXXXX)"
trap 'rm -rf "$work"' EXIT
start_us=1700000000000000
"$traffic" stations --count "$stations" --interval-us 100 --start-us "$start_us" --write "$work/flood.pcap" >/dev/null
# The real match begins once the flood is over: 100 us a forged station, and a second to spare.
match_us=$((start_us + stations * 100 + 1000000))
"$traffic" p2p --count 6000 --interval-us 16667 --remote 198.19.0.3 --start-us "$match_us" \
  --write "$work/match.pcap" >/dev/null
{ cat "$work/flood.pcap"; tail -c +25 "$work/match.pcap"; } >"$work/capture.pcap"

cd "$work"
/usr/bin/time -f "%M" -o peak.txt "$monitor" --local 198.18.7.1 -r capture.pcap >out.txt 2>err.txt
peak_kib="$(tail -n 1 peak.txt)"
peak_mib=$(awk -v k="$peak_kib" 'BEGIN { printf "%.1f", k / 1024 }')
logged=0
[ -f matchlog.csv ] && logged=$(grep -c ',198\.19\.0\.3,' matchlog.csv || true)
echo "forged stations: $stations; peak memory: $peak_mib MiB; the real match's log lines: $logged"
echo "$(tail -n 1 err.txt)"
if [ -n "${MAX_PEAK_MIB:-}" ]; then
  if [ "$logged" -ne 1 ] || awk -v p="$peak_mib" -v m="$MAX_PEAK_MIB" 'BEGIN { exit !(p > m) }'; then
    echo "FAIL: peak $peak_mib MiB (bound $MAX_PEAK_MIB), real match logged $logged times" >&2
    exit 1
  fi
  echo "peak $peak_mib MiB within $MAX_PEAK_MIB"
fi
