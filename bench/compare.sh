#!/usr/bin/env bash
# Analysing a large capture file: the monitor's -r against tcpdump copying the same file to /dev/null, and
# against cat reading it (the kernel's copy of the page-cached file: the limit of any reader).
# Usage: bench/compare.sh [BUILD_DIR] [ROUNDS] [REPEATS]
#   BUILD_DIR  build with VantorOpponent and tools/vantor_traffic (build)
#   ROUNDS     timed rounds of each program, alternating (5)
#   REPEATS    copies of the traffic mix in the file; each holds a relayed match of 2000 groups, a
#              peer-to-peer match of 300000 messages and a speed test, about 0.8 million datagrams (4)
# Prints each round, then the median time of each program, the median ratio (monitor / tcpdump) and both
# datagram rates, the median ratio of CPU seconds (steadier on a shared machine), the median ratio to cat
# (a cat of a page-cached file is short, so that ratio is the noisier one) and the monitor's peak memory. MONITOR=PATH times another monitor binary; KEEP_CAPTURE=1 keeps the capture file.
# MAX_RATIO=X: exits with status 1 when the median ratio (elapsed) is above X, as CI does with 0.8: a cost
# per frame (a system call, an allocation) shows as several times tcpdump's time, the noise of a shared
# machine as tenths.
set -euo pipefail
cd "$(dirname "$0")/.."

build="$(realpath "${1:-build}")"
rounds="${2:-5}"
repeats="${3:-4}"
monitor="${MONITOR:-$build/VantorOpponent}"
traffic="$build/tools/vantor_traffic"
for program in "$monitor" "$traffic"; do
  [ -x "$program" ] || { echo "missing $program: build first" >&2; exit 1; }
done
command -v tcpdump >/dev/null || { echo "tcpdump is not installed" >&2; exit 1; }

work="$(mktemp -d /tmp/vantor-compare.XXXXXX)"
trap 'if [ "${KEEP_CAPTURE:-0}" = 1 ]; then echo "capture kept: $work/mix.pcap"; rm -rf "$work/run" "$work/part.pcap"; else rm -rf "$work"; fi' EXIT
capture="$work/mix.pcap"

# One file of several roads in time order: each road is written with its own start time and appended
# without its 24-byte file header (all parts share link type, snapshot length and time resolution).
local="198.18.7.1"
start_us=1700000000000000
append() {  # append SPAN_SECONDS ROAD [options...]: writes the road at start_us, moves start_us on
  local span="$1"
  shift
  "$traffic" "$@" --local "$local" --start-us "$start_us" --write "$work/part.pcap" >/dev/null
  if [ -s "$capture" ]; then tail -c +25 "$work/part.pcap" >>"$capture"; else cat "$work/part.pcap" >"$capture"; fi
  start_us=$((start_us + span * 1000000))
}
echo "writing the capture ($repeats copies of the mix)..."
for ((r = 0; r < repeats; ++r)); do
  # Each road ends well before the next begins (60 s gap), so every match ends and is logged.
  append 580 relayed --count 2000 --loss 2 --sample-ms 1000 --remote 198.19.0.2 --remote-port $((30001 + r))
  append 5060 p2p --count 300000 --interval-us 16667 --loss 1 --remote 198.19.0.3 --remote-port $((40001 + r))
  append 80 speed --count 100 --server 198.19.0.2 --server 198.19.0.3 --server 203.0.113.10 --server 192.0.2.37
done
datagrams="$(tcpdump -r "$capture" -n 2>/dev/null | wc -l)"
echo "capture: $datagrams datagrams, $(($(stat -c %s "$capture") / 1048576)) MiB"

# Elapsed microseconds of a command, stdout to /dev/null, from a fresh working folder (the match log lands
# there); its peak resident memory (KiB) and CPU seconds (user + system) go to $work/usage.
timed() {
  rm -rf "$work/run"
  mkdir "$work/run"
  local begin end
  begin=$(date +%s%N)
  (cd "$work/run" && /usr/bin/time -o "$work/usage" -f "%M %U %S" "$@" >/dev/null 2>"$work/stderr") ||
    { cat "$work/stderr" >&2; exit 1; }
  end=$(date +%s%N)
  echo $(((end - begin) / 1000))
}

cat "$capture" >/dev/null  # into the page cache before either program reads it
monitor_us=()
tcpdump_us=()
cat_us=()
ratios=()
cpu_ratios=()
cat_ratios=()
cpu_seconds() { tail -1 "$work/usage" | awk '{ print $2 + $3 }'; }
for ((i = 1; i <= rounds; ++i)); do
  m=$(timed "$monitor" --local "$local" -r "$capture")
  monitor_peak_kb=$(tail -1 "$work/usage" | awk '{ print $1 }')
  monitor_cpu=$(cpu_seconds)
  t=$(timed tcpdump -r "$capture" -w /dev/null)
  tcpdump_cpu=$(cpu_seconds)
  c=$(timed cat "$capture")
  cpu_ratios+=("$(awk -v m="$monitor_cpu" -v t="$tcpdump_cpu" 'BEGIN { printf "%.3f", m / t }')")
  monitor_us+=("$m")
  tcpdump_us+=("$t")
  cat_us+=("$c")
  ratios+=("$(awk -v m="$m" -v t="$t" 'BEGIN { printf "%.3f", m / t }')")
  cat_ratios+=("$(awk -v m="$m" -v c="$c" 'BEGIN { printf "%.3f", m / c }')")
  awk -v i="$i" -v m="$m" -v t="$t" -v r="${ratios[-1]}" -v c="$c" -v car="${cat_ratios[-1]}" \
    -v mc="$monitor_cpu" -v tc="$tcpdump_cpu" -v cr="${cpu_ratios[-1]}" \
    'BEGIN { printf "round %d: monitor %.3f s, tcpdump %.3f s, ratio %s; CPU %.2f s against %.2f s, ratio %s; cat %.3f s, ratio %s\n",
             i, m / 1e6, t / 1e6, r, mc, tc, cr, c / 1e6, car }'
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
m=$(median "${monitor_us[@]}")
t=$(median "${tcpdump_us[@]}")
r=$(median "${ratios[@]}")
cr=$(median "${cpu_ratios[@]}")
c=$(median "${cat_us[@]}")
car=$(median "${cat_ratios[@]}")
awk -v m="$m" -v t="$t" -v r="$r" -v n="$datagrams" 'BEGIN {
  printf "median: monitor %.3f s (%.2f million datagrams/s), tcpdump %.3f s (%.2f million datagrams/s)\n",
         m / 1e6, n / m, t / 1e6, n / t
  printf "median ratio monitor/tcpdump: %.3f\n", r
}'
echo "median CPU ratio monitor/tcpdump (user + system seconds): $cr"
awk -v c="$c" -v car="$car" 'BEGIN { printf "median: cat %.3f s; median ratio monitor/cat: %s\n", c / 1e6, car }'
echo "monitor's peak resident memory (last round): $monitor_peak_kb KiB"
if [ -n "${MAX_RATIO:-}" ]; then
  if awk -v r="$r" -v most="$MAX_RATIO" 'BEGIN { exit !(r > most) }'; then
    echo "FAIL: median ratio monitor/tcpdump $r is above $MAX_RATIO" >&2
    exit 1
  fi
  echo "median ratio $r within $MAX_RATIO"
fi

# For reference: tcpdump applying the monitor's capture filter (the monitor filters a file in user space
# with it, so that it analyses exactly what a live capture would hand it).
filter="udp and not port 137 and not port 5355 and not port 53 and not port 5353 and not port 1234 and"
filter+=" not port 5735 and not port 12345 and not port 12346 and not host 198.51.100.250 and not host 198.51.100.251"
filtered_us=()
for ((i = 1; i <= rounds; ++i)); do filtered_us+=("$(timed tcpdump -r "$capture" -w /dev/null "$filter")"); done
f=$(median "${filtered_us[@]}")
awk -v m="$m" -v f="$f" -v n="$datagrams" 'BEGIN {
  printf "reference: tcpdump with the capture filter %.3f s (%.2f million datagrams/s), monitor/that %.3f\n",
         f / 1e6, n / f, m / f
}'
