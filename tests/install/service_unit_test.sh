#!/usr/bin/env bash
# systemd accepts the package's service unit, and rates its hardening as it should be.
#   service_unit_test.sh UNIT PROGRAM
set -uo pipefail

unit="$1" program="$2"
# shellcheck source=tests/install/checks.sh
source "$(dirname "$0")/checks.sh"

command -v systemd-analyze >/dev/null 2>&1 || { echo "systemd-analyze is needed (Debian's systemd: scripts/setup.sh)"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The program where the package puts it is this build's; the manual page is not installed here.
sed "s#/usr/lib/vantoropponent/VantorOpponent#$program#" "$unit" >"$work/vantoropponent@.service"
said="$(systemd-analyze verify --man=no "$work/vantoropponent@eth1.service" 2>&1)"
status=$?
[ "$status" -eq 0 ] || fail "systemd-analyze verify fails ($status): $said"
[ -z "$said" ] || fail "systemd-analyze verify warns: $said"
exposure="$(systemd-analyze security --offline=yes "$work/vantoropponent@eth1.service" 2>/dev/null |
            sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')"
[ -n "$exposure" ] || fail "systemd-analyze security gave no exposure level"
awk -v e="${exposure:-99}" 'BEGIN { exit !(e <= 3.0) }' || fail "exposure level $exposure is above 3.0"

end_checks "service unit: verified, exposure $exposure"
