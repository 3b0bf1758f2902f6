#!/usr/bin/env bash
# What the live page's readers cost the capture: a flood of a relayed match at RATE datagrams per second
# for SECONDS through a veth pair in two namespaces of its own, twice, while the monitor serves the page
# (--serve) first with no client and then with CLIENTS readers of /events. Passes when neither run's
# capture dropped a packet; prints the monitor's CPU time in each run and what the readers add per
# million datagrams.
#   sudo bash bench/serve_clients.sh [RATE] [SECONDS] [CLIENTS] [build-dir]    (100000, 20, 8, build)
set -euo pipefail
cd "$(dirname "$0")/.."
rate="${1:-100000}"
seconds="${2:-20}"
clients="${3:-8}"
build="$(cd "${4:-build}" && pwd)"
[ "$(id -u)" -eq 0 ] || { echo "serve_clients.sh: needs root (network namespaces)" >&2; exit 1; }
command -v curl >/dev/null || { echo "serve_clients.sh: needs curl" >&2; exit 1; }
mon="vserve-mon-$$"
far="vserve-far-$$"
work="$(mktemp -d /tmp/vantor-serve-XXXXXX)"
monitor_pid=""
readers=()
# shellcheck source=bench/test_link.sh
source bench/test_link.sh
cleanup() {
  for reader in "${readers[@]}"; do kill "$reader" 2>/dev/null || true; done
  [ -n "$monitor_pid" ] && kill "$monitor_pid" 2>/dev/null || true
  remove_test_link "$mon" "$far"
  if [ "${KEEP:-0}" = 1 ]; then echo "output kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
add_test_link "$mon" "$far"
ip -n "$mon" link set lo up
# "noscan" in the path: no port scan of the test server.
ln -s "$build/VantorOpponent" "$work/VantorOpponent_noscan"
mkdir -p "$work/iparea"

# One run with n readers: "<datagrams> <CPU seconds of the monitor>" on standard output.
run() {
  local n=$1 out="$work/out-$1" err="$work/err-$1"
  (cd "$work" && exec ip netns exec "$mon" "$work/VantorOpponent_noscan" -Z root -i mon0 --serve 127.0.0.1:8765 \
    < <(sleep $((seconds + 60))) >"$out" 2>"$err") &
  monitor_pid=$!
  for _ in $(seq 50); do grep -q "/////" "$out" 2>/dev/null && break; sleep 0.1; done
  grep -q "/////" "$out" || { echo "monitor did not start" >&2; cat "$err" >&2; exit 1; }
  local pid
  pid="$(ip netns pids "$mon" | while read -r p; do [ "$(readlink "/proc/$p/exe")" = "$build/VantorOpponent" ] && echo "$p"; done | head -n 1)"
  readers=()
  for i in $(seq "$n"); do
    ip netns exec "$mon" curl -sN --max-time $((seconds + 30)) http://127.0.0.1:8765/events -o "$work/read-$n-$i" &
    readers+=($!)
  done
  sleep 1
  local before after
  before="$(cpu_seconds "$pid")"
  ip netns exec "$far" "$build/tools/vantor_traffic" relayed --count $(((rate * seconds + 255) / 256)) \
    --interval-us $((1000000 / rate)) --no-pairing --sample-ms 1 --latency-ms 20 --interface far0 >"$work/sender-$n"
  sleep 2
  after="$(cpu_seconds "$pid")"
  local served
  served="$(ip netns exec "$mon" curl -s http://127.0.0.1:8765/metrics | sed -n 's/^vantoropponent_web_clients //p')"
  for reader in "${readers[@]}"; do kill "$reader" 2>/dev/null || true; done
  readers=()
  kill "$monitor_pid" 2>/dev/null || true
  wait "$monitor_pid" 2>/dev/null || true
  monitor_pid=""
  if grep -q "The capture dropped" "$err"; then echo "FAIL: with $n readers the capture dropped packets" >&2; return 1; fi
  local sent events=0
  sent="$(sed -n 's/^sent \([0-9]*\) datagrams on .*/\1/p' "$work/sender-$n")"
  [ "$n" -eq 0 ] || events="$(cat "$work"/read-"$n"-* | grep -c '^id: ')"
  local used
  used="$(awk -v a="$after" -v b="$before" 'BEGIN { printf "%.3f", a - b }')"
  echo "serve load: $n readers ($served connections served, $events events read): $sent datagrams, monitor CPU $used s" >&2
  echo "$sent $used"
}

read -r sent0 cpu0 < <(run 0)
read -r sent8 cpu8 < <(run "$clients")
awk -v s0="$sent0" -v t0="$cpu0" -v s8="$sent8" -v t8="$cpu8" -v n="$clients" 'BEGIN {
  c0 = t0 / (s0 / 1e6); c8 = t8 / (s8 / 1e6)
  printf "serve load: monitor CPU per million datagrams: %.3f s without readers, %.3f s with %d: the readers add %.3f s\n", c0, c8, n, c8 - c0
}'
