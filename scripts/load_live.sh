#!/usr/bin/env bash
# Live load: a relayed match sent at RATE datagrams per second for SECONDS through a veth pair in two
# namespaces of its own while the monitor captures on the other end. Passes when the monitor reported no
# capture drops, every group's loss line or mark is there with no loss, and its memory stayed flat.
#   sudo bash scripts/load_live.sh [RATE] [SECONDS] [build-dir]      (100000, 30, build)
set -euo pipefail
cd "$(dirname "$0")/.."
rate="${1:-100000}"
seconds="${2:-30}"
build="$(cd "${3:-build}" && pwd)"
[ "$(id -u)" -eq 0 ] || { echo "load_live.sh: needs root (network namespaces)" >&2; exit 1; }
mon="vload-mon-$$"
far="vload-far-$$"
work="$(mktemp -d /tmp/vantor-load-XXXXXX)"
monitor_pid=""
# shellcheck source=bench/test_link.sh
source bench/test_link.sh
cleanup() {
  [ -n "$monitor_pid" ] && kill "$monitor_pid" 2>/dev/null || true
  remove_test_link "$mon" "$far"
  if [ "${KEEP:-0}" = 1 ]; then echo "output kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
add_test_link "$mon" "$far"

# "noscan" in the path: no port scan of the test server.
ln -s "$build/VantorOpponent" "$work/VantorOpponent_noscan"
mkdir -p "$work/iparea"
(cd "$work" && exec ip netns exec "$mon" "$work/VantorOpponent_noscan" -Z root < <(sleep $((seconds + 60))) \
  >"$work/out" 2>"$work/err") &
monitor_pid=$!
for _ in $(seq 50); do grep -q "/////" "$work/out" 2>/dev/null && break; sleep 0.1; done
grep -q "/////" "$work/out" || { echo "monitor did not start"; cat "$work/err"; exit 1; }
pid="$(pgrep -n -f "$work/VantorOpponent_noscan")"

interval_us=$((1000000 / rate))
groups=$(( (rate * seconds + 255) / 256 ))
rss_samples=()
sample_rss() { rss_samples+=("$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")"); }
sample_rss
ip netns exec "$far" "$build/tools/vantor_traffic" relayed --count "$groups" --interval-us "$interval_us" \
  --no-pairing --sample-ms 1 --latency-ms 20 --interface far0 >"$work/sender" &
sender=$!
while kill -0 "$sender" 2>/dev/null; do sleep 5; sample_rss; done
wait "$sender"
sleep 2
sample_rss

# The sender says how long the sending itself took (building the match's datagrams comes before it).
read -r sent took held < <(sed -n 's/^sent \([0-9]*\) datagrams on .* in \([0-9.]*\) s (\([0-9]*\) per second)$/\1 \2 \3/p' \
  "$work/sender")
reports=$(grep -o "Lose:[^%]*%" "$work/out" | sort | uniq -c | tr '\n' ' ')
marks=$(tr -cd '_' <"$work/out" | wc -c)
lines=$(grep -c "Lose:" "$work/out" || true)
echo "live load: $sent datagrams in ${took}s = $held per second (asked $rate)"
echo "live load: loss lines $lines ($reports), group marks $marks, groups $groups"
echo "live load: monitor memory kB over the run: ${rss_samples[*]}"
echo "live load: standard error: $(tr '\n' ' ' <"$work/err")"
status=0
grep -q "The capture dropped" "$work/err" && { echo "FAIL: the capture dropped packets"; status=1; }
# The first two reports are not about one group each: until a latency is known the meter leaves the group
# open, so the first report comes in the middle of a group and the second counts only its remainder.
grep "Lose:" "$work/out" | tail -n +3 | grep -qv "Lose:[^%]*m0\.0%" && { echo "FAIL: a loss line shows loss"; status=1; }
# Every group change gives a line or a mark, but those before the first latency sample and the last group.
[ $((lines + marks)) -ge $((groups - 10)) ] || { echo "FAIL: $((lines + marks)) reports for $groups groups"; status=1; }
first="${rss_samples[1]:-${rss_samples[0]}}"
last="${rss_samples[-1]}"
[ "$last" -le $((first * 11 / 10 + 1024)) ] || { echo "FAIL: memory grew from $first kB to $last kB"; status=1; }
exit "$status"
