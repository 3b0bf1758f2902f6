#!/usr/bin/env bash
# Lets the monitor capture without root: gives the built binary the one capability live capture needs.
#   sudo bash scripts/setcap.sh [binary]      (default build/VantorOpponent)
# A build writes a new file without it, so run this again after every build.
set -euo pipefail
cd "$(dirname "$0")/.."
binary="${1:-build/VantorOpponent}"
[ -f "$binary" ] || { echo "setcap.sh: no $binary; build first" >&2; exit 1; }
command -v setcap >/dev/null 2>&1 || { echo "setcap.sh: setcap is missing (apt-get install libcap2-bin)" >&2; exit 1; }
# CAP_NET_RAW opens the capture, promiscuous mode included; nothing else is needed.
setcap cap_net_raw=eip "$binary"
getcap "$binary"
echo "Now run it as yourself: $binary"
