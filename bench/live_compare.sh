#!/usr/bin/env bash
# Live capture cost: the monitor and tcpdump capture the same burst of game datagrams on a veth link
# between two test namespaces at the same time; prints the CPU seconds each spent per million datagrams,
# and the monitor's resident memory after start-up and its peak.
# Usage (root): bench/live_compare.sh [BUILD_DIR] [ROUNDS] [GROUPS]
#   BUILD_DIR  build with VantorOpponent and tools/vantor_traffic (build)
#   ROUNDS     bursts, each measured on its own (3)
#   GROUPS     relayed-match groups of 256 datagrams in each burst (2000, about 0.5 million datagrams)
# The monitor runs under a name containing "noscan", so the relay server is not port-scanned.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "needs root: creates network namespaces and captures" >&2; exit 1; }

build="$(realpath "${1:-build}")"
rounds="${2:-3}"
groups="${3:-2000}"
traffic="$build/tools/vantor_traffic"
for program in "$build/VantorOpponent" "$traffic"; do
  [ -x "$program" ] || { echo "missing $program: build first" >&2; exit 1; }
done

tag="vperf$$"
mon="$tag-mon"
far="$tag-far"
work="$(mktemp -d /tmp/vantor-live.XXXXXX)"
pids=()
# shellcheck source=bench/test_link.sh
source bench/test_link.sh
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  remove_test_link "$mon" "$far"
  rm -rf "$work"
}
trap cleanup EXIT

add_test_link "$mon" "$far"
wait_for() {  # wait_for FILE TEXT: up to 10 s
  for _ in $(seq 100); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  echo "no '$2' in $1" >&2
  cat "$1" >&2
  exit 1
}

# The monitor, in its own working folder (the match log lands there), its keyboard fed by a pipe that
# stays open; mon0 is the namespace's only adapter, so it is chosen without a question.
mkdir "$work/run"
ln -s "$build/VantorOpponent" "$work/run/VantorOpponent_noscan"
mkfifo "$work/keys"
(cd "$work/run" && exec ip netns exec "$mon" ./VantorOpponent_noscan <"$work/keys" >"$work/monitor.out" 2>&1) &
monitor=$!  # ip netns exec runs the program in its own process
pids+=("$monitor")
exec 9>"$work/keys"
wait_for "$work/monitor.out" "Listening on"
sleep 1
echo "monitor after start-up: $(grep VmRSS "/proc/$monitor/status" | tr -s ' \t' ' ')"

ip netns exec "$mon" tcpdump -i mon0 -w /dev/null -Z root ${TCPDUMP_OPTIONS:-} >"$work/tcpdump.out" 2>&1 &
tcpdump=$!
pids+=("$tcpdump")
wait_for "$work/tcpdump.out" "listening on"

echo "monitor pid $monitor, tcpdump pid $tcpdump; sending $rounds bursts of $groups groups"
monitor_per_million=()
tcpdump_per_million=()
for ((r = 1; r <= rounds; ++r)); do
  # Each burst is a new relayed match: a new server port, so the monitor announces it afresh.
  m0=$(cpu_seconds "$monitor")
  t0=$(cpu_seconds "$tcpdump")
  sent=$(ip netns exec "$far" "$traffic" relayed --count "$groups" --remote-port $((30000 + r)) \
           --local 198.18.7.1 --remote 198.19.0.2 --interface far0 --time-scale 0 | awk '{ print $2 }')
  sleep 2  # both drain their buffers
  m1=$(cpu_seconds "$monitor")
  t1=$(cpu_seconds "$tcpdump")
  mp=$(awk -v a="$m0" -v b="$m1" -v n="$sent" 'BEGIN { printf "%.3f", (b - a) / n * 1e6 }')
  tp=$(awk -v a="$t0" -v b="$t1" -v n="$sent" 'BEGIN { printf "%.3f", (b - a) / n * 1e6 }')
  monitor_per_million+=("$mp")
  tcpdump_per_million+=("$tp")
  echo "burst $r: $sent datagrams; CPU s per million: monitor $mp, tcpdump $tp"
done

echo "monitor after the bursts: $(grep -E "VmRSS|VmHWM" "/proc/$monitor/status" | tr -s ' \t' ' ' | paste -sd ' ')"
kill -INT "$tcpdump" 2>/dev/null || true
sleep 1
grep -E "captured|dropped" "$work/tcpdump.out" || true
# No datagram is lost on the veth link, so a loss line of the monitor means it missed datagrams itself.
echo "monitor: $(grep -c "Opponent:" "$work/monitor.out") matches announced, $(grep -o "Lose:[^%]*%" "$work/monitor.out" \
  | sed 's/\x1b\[[0-9;]*m//g' | grep -vc "Lose:0.0%") loss lines above 0.0%"
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
m=$(median "${monitor_per_million[@]}")
t=$(median "${tcpdump_per_million[@]}")
awk -v m="$m" -v t="$t" 'BEGIN {
  printf "median CPU seconds per million datagrams: monitor %.3f, tcpdump %.3f, ratio %.3f\n", m, t, (t > 0 ? m / t : 0)
}'
