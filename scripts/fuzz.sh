#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ and runs each for SECONDS seconds.
#   bash scripts/fuzz.sh SECONDS [TARGET...]     e.g. 60 in CI, 3600 for a long run
#   bash scripts/fuzz.sh --seeds                 rewrites the seed corpora in fuzz/corpus/ from the seed makers
#   FUZZ_RUNS=10000000 bash scripts/fuzz.sh 86400 fuzz_frame   stops after that many inputs (or the seconds)
# The seeds in fuzz/corpus/<target>/ are read only; what a run learns goes to build-fuzz/learned/<target>/
# (kept between runs), crashing inputs to build-fuzz/crashes/<target>/. Fails when any target crashed.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${FUZZ_BUILD_DIR:-build-fuzz}"
root="$(pwd)"
all_targets=(fuzz_frame fuzz_capture_file fuzz_capture_records fuzz_event_file)

cmake -S . -B "$build_dir" -DCMAKE_CXX_COMPILER=clang++ -DVANTOR_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" -j"${FUZZ_BUILD_JOBS:-2}" --target "${all_targets[@]}" make_frame_corpus \
  make_capture_file_corpus make_capture_records_corpus make_event_file_corpus >/dev/null

if [ "${1:-}" = "--seeds" ]; then
  for name in frame capture_file capture_records event_file; do
    rm -rf "fuzz/corpus/$name" && mkdir -p "fuzz/corpus/$name"
    "$build_dir/fuzz/make_${name}_corpus" "fuzz/corpus/$name"
  done
  exit 0
fi
seconds="${1:?usage: scripts/fuzz.sh SECONDS [TARGET...] | --seeds}"
shift
targets=("$@")
[ "${#targets[@]}" -eq 0 ] && targets=("${all_targets[@]}")

# A smaller quarantine of freed memory than the sanitizer's 256 MiB: an input frees little of its own, so
# a use after free within one input is caught all the same, and new memory is not faulted in for every
# input. Options given in ASAN_OPTIONS come after, so they win.
export ASAN_OPTIONS="quarantine_size_mb=16${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

failed=0
for target in "${targets[@]}"; do
  name="${target#fuzz_}"
  # Absolute paths: a target may change its working folder.
  learned="$root/$build_dir/learned/$name"
  crashes="$root/$build_dir/crashes/$name"
  mkdir -p "$learned" "$crashes"
  log="$build_dir/$target.log"
  # -timeout: one input holding the capture path for seconds is a hang worth a report.
  # -reload=0: no other run shares the learned folder, so it need not be read again every second.
  # Run in a scratch folder: a replayed match may write matchlog.csv into the working folder.
  scratch="$root/$build_dir/scratch/$name"
  mkdir -p "$scratch"
  # The records target reads the capture file target's seeds too: both take the bytes of a capture file.
  seeds=("$root/fuzz/corpus/$name")
  [ "$name" = capture_records ] && seeds+=("$root/fuzz/corpus/capture_file")
  status=0
  (cd "$scratch" && "$root/$build_dir/fuzz/$target" -max_total_time="$seconds" -runs="${FUZZ_RUNS:--1}" -timeout=10 \
    -reload=0 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$crashes/" "$learned" "${seeds[@]}") \
    >"$log" 2>&1 || status=$?
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")"
  found="$(find "$crashes" -type f | wc -l)"
  echo "fuzz $name: ${runs:-?} executions (${rate:-?}/s) in ${seconds}s, exit $status, $found crashing inputs in $crashes"
  if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
    failed=1
    grep -m 20 -E "ERROR|SUMMARY|runtime error|==[0-9]+==" "$log" || true
  fi
done
exit "$failed"
