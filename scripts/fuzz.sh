#!/usr/bin/env bash
# Runs the fuzz harnesses of fuzz/ (built by scripts/build.sh fuzz: clang,
# libFuzzer, ASan and UBSan), each starting from its seed corpus in
# fuzz/corpus/<harness>/.
#
#   scripts/fuzz.sh [SECONDS]   every harness for SECONDS (default 60); new
#                               inputs go to build/fuzz/work/<harness>/, crashes
#                               to build/fuzz/crashes/<harness>/. At most
#                               TALVANE_FUZZ_PARALLEL harnesses at once
#                               (default 1: one after the other), one process each.
#   scripts/fuzz.sh --ci [SECONDS]
#                               what the fuzz flavour of scripts/test.sh runs:
#                               replays every corpus file, then every harness
#                               for SECONDS (default 10) from a scratch copy.
# Prints, per harness, the executions, the coverage (edges and features) and
# the corpus size of its run. Exits non-zero when a harness found a crash or
# a corpus file fails: a crash input goes into fuzz/corpus/<harness>/ with
# its fix, and every later run replays it.
set -uo pipefail
cd "$(dirname "$0")/.."

ci=0
if [ "${1:-}" = "--ci" ]; then
  ci=1
  shift
fi
seconds=${1:-$([ $ci -eq 1 ] && echo 10 || echo 60)}
parallel=${TALVANE_FUZZ_PARALLEL:-1}
harnesses=(retain_restore log_reader st_text names_file values command_line trace_decode writers st_front_end st_bodies st_declarations modbus_map)
bin=build/fuzz/fuzz

scripts/build.sh fuzz >/dev/null || { echo "fuzz build failed" >&2; exit 1; }

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()

if [ $ci -eq 1 ]; then
  for h in "${harnesses[@]}"; do
    if ! "$bin/fuzz_$h" -runs=0 "fuzz/corpus/$h" >"build/fuzz/replay-$h.log" 2>&1; then
      failed+=("$h (corpus replay)")
      tail -n 30 "build/fuzz/replay-$h.log"
    fi
  done
fi

run_one() {
  local h=$1 work crashes
  if [ $ci -eq 1 ]; then
    work=$(mktemp -d)
  else
    work=build/fuzz/work/$h
  fi
  crashes=build/fuzz/crashes/$h
  mkdir -p "$work" "$crashes"
  "$bin/fuzz_$h" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$crashes/" \
    "$work" "fuzz/corpus/$h" >"build/fuzz/run-$h.log" 2>&1
  local rc=$?
  [ $ci -eq 1 ] && rm -rf "$work"
  return $rc
}

running=0
declare -A pids
for h in "${harnesses[@]}"; do
  run_one "$h" &
  pids[$h]=$!
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n
    running=$((running - 1))
  fi
done

printf '%-16s %12s %8s %8s %8s\n' harness executions edges features corpus
for h in "${harnesses[@]}"; do
  if ! wait "${pids[$h]}"; then
    failed+=("$h (crash: see build/fuzz/run-$h.log, input in build/fuzz/crashes/$h/)")
  fi
  log=build/fuzz/run-$h.log
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
  last=$(grep -E '^#[0-9]+' "$log" | grep 'cov:' | tail -n 1)
  cov=$(echo "$last" | grep -o 'cov: [0-9]*' | grep -o '[0-9]*')
  ft=$(echo "$last" | grep -o 'ft: [0-9]*' | grep -o '[0-9]*')
  corp=$(echo "$last" | grep -o 'corp: [0-9]*' | grep -o '[0-9]*')
  printf '%-16s %12s %8s %8s %8s\n' "$h" "${execs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}"
done

if [ ${#failed[@]} -ne 0 ]; then
  printf 'FAILED: %s\n' "${failed[@]}"
  exit 1
fi
echo "No crash in ${harnesses[*]} (${seconds} s each)"
