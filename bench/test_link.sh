# shellcheck shell=bash
# What the live load scripts share: two namespaces joined by a veth pair, the monitor's end mon0 with
# 198.18.7.1/15, the far end far0 with 198.19.0.2/15, and the CPU a process has used.
#   source bench/test_link.sh; add_test_link MON FAR; ...; cpu_seconds PID; ...; remove_test_link MON FAR

# Makes the namespaces MON and FAR and the link between them, both ends up.
add_test_link() {
  ip netns add "$1"
  ip netns add "$2"
  ip link add mon0 netns "$1" type veth peer name far0 netns "$2"
  ip -n "$1" addr add 198.18.7.1/15 dev mon0
  ip -n "$2" addr add 198.19.0.2/15 dev far0
  ip -n "$1" link set mon0 up
  ip -n "$2" link set far0 up
}

# Takes both namespaces away again, with every interface in them.
remove_test_link() {
  ip netns del "$1" 2>/dev/null || true
  ip netns del "$2" 2>/dev/null || true
}

# CPU seconds a process has used so far, every thread, to the nanosecond (the scheduler's own account).
cpu_seconds() {
  cat /proc/"$1"/task/*/schedstat | awk '{ ns += $1 } END { printf "%.6f\n", ns / 1e9 }'
}
