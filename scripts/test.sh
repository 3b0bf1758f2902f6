#!/usr/bin/env bash
# Sets up everything the tests need (the test tool chain too), builds, and runs the whole test suite.
# Live tests need root (they build network namespaces).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
cd "${BUILD_DIR:-build}"
ctest --output-on-failure --timeout 600 -j2
