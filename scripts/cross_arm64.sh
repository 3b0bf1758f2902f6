#!/usr/bin/env bash
# Builds the monitor, its location tools and its tests for 64-bit ARM (a Raspberry Pi with a 64-bit
# system) into build-arm64 with Debian's cross compiler, and runs the tests under qemu.
#   bash scripts/cross_arm64.sh          (CMAKE_EXTRA and BUILD_TYPE as for scripts/setup.sh)
# Needs root (or sudo) for the packages and to let the kernel start ARM programs through qemu; that
# registration is taken back when the script ends. To run the monitor on the Pi, copy
# build-arm64/VantorOpponent together with the build-arm64/iparea folder.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build-arm64
say() { echo "arm64: $*"; }
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# --- The cross tool chain and the arm64 libraries, beside the machine's own -------------------------
# nlohmann-json3-dev is headers only, the same for every processor.
host_packages=(cmake make pkg-config g++-aarch64-linux-gnu qemu-user-static nlohmann-json3-dev)
arm64_packages=(libc6:arm64 libstdc++6:arm64 libpcap-dev:arm64 libmaxminddb-dev:arm64 libgtest-dev:arm64
                libgmock-dev:arm64 libcap-dev:arm64 libcpp-httplib-dev:arm64 libqrencode-dev:arm64)
missing=()
for p in "${host_packages[@]}" "${arm64_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    as_root dpkg --add-architecture arm64
  fi
  as_root apt-get update -qq
  # The arm64 -dev packages are installed next to the x86-64 ones the native builds use (same
  # version, Multi-Arch: same); apt may bring a shared package to that version but must never remove
  # one, so a clash stops here instead of taking away libgtest-dev or libbenchmark-dev.
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-remove "${missing[@]}"
fi

# --- Build -----------------------------------------------------------------------------------------
started=$(date +%s)
cmake -S . -B "$build_dir" --toolchain cmake/aarch64-linux-gnu.cmake \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" ${CMAKE_EXTRA:-}
cmake --build "$build_dir" -j"$(nproc)"
built=$(date +%s)
# The same data files as on any machine: the databases do not depend on the processor.
bash scripts/fetch_location_data.sh "$build_dir"

# --- Let the kernel start ARM programs through qemu -------------------------------------------------
# The test programs themselves are started through qemu by CTest; this is for the programs they start
# in turn (the monitor, the traffic tool, the location tools). The F flag opens qemu once, now, so it
# also works where a test changes its root or namespace. Only what this script added is taken away.
binfmt=/proc/sys/fs/binfmt_misc
entry=qemu-aarch64
qemu="$(command -v qemu-aarch64-static)"
mounted_here=0
registered_here=0
enabled_here=0
undo_registration() {
  if [ "$registered_here" -eq 1 ]; then as_root sh -c "echo -1 > $binfmt/$entry" || true; fi
  if [ "$enabled_here" -eq 1 ]; then as_root sh -c "echo 0 > $binfmt/$entry" || true; fi
  if [ "$mounted_here" -eq 1 ]; then as_root umount "$binfmt" || true; fi
}
trap undo_registration EXIT
# One run at a time owns the registration: another run's ending must not take it away mid-test.
exec 9>/tmp/vantor-cross-arm64.lock
flock 9

if [ ! -e "$binfmt/register" ]; then
  as_root mount -t binfmt_misc binfmt_misc "$binfmt"
  mounted_here=1
fi
if [ -e "$binfmt/$entry" ]; then
  if [ "$(head -n 1 "$binfmt/$entry")" != "enabled" ]; then
    as_root sh -c "echo 1 > $binfmt/$entry"
    enabled_here=1
  fi
else
  # Magic and mask as Debian's qemu package states them; the kernel reads their \x escapes itself.
  magic="$(sed -n 's/^magic //p' /usr/share/binfmts/qemu-aarch64)"
  mask="$(sed -n 's/^mask //p' /usr/share/binfmts/qemu-aarch64)"
  printf ':%s:M::%s:%s:%s:F\n' "$entry" "$magic" "$mask" "$qemu" | as_root tee "$binfmt/register" >/dev/null
  registered_here=1
fi
if [ "$(head -n 1 "$binfmt/status")" != "enabled" ]; then
  say "binfmt_misc is switched off on this machine; the tests that start ARM programs will fail"
fi

# --- Tests -----------------------------------------------------------------------------------------
# Left out under emulation:
#  - the live tests (label "live"): they build network namespaces with virtual adapters, capture and
#    inject real frames and judge timing; they run in the native and sanitizer builds.
#  - PortScan.*: each runs inside a network namespace of its own (tests/probe/private_network.h).
excluded='^PortScan\.'
cd "$build_dir"
testing=$(date +%s)
ctest --output-on-failure --timeout 600 -j"$(nproc)" -LE live -E "$excluded"
tested=$(date +%s)
say "build $((built - started)) s, tests $((tested - testing)) s"
