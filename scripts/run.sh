#!/usr/bin/env bash
# Sets up what building and running the monitor needs, builds, then starts the monitor (live capture
# needs root or the capture capability: scripts/setcap.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh run >&2
build_dir="${BUILD_DIR:-build}"
exec "$build_dir/VantorOpponent" "$@"
