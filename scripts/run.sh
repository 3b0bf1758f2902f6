#!/usr/bin/env bash
# Sets up and builds, then starts the monitor (live capture needs root or the capture capabilities).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >&2
exec ./build/VantorOpponent "$@"
