#!/usr/bin/env bash
# The main job: sets up what is missing, builds what the run needs (the
# library, its names file and the talvane program; the tests and benchmarks
# are scripts/test.sh's), and rings the bell for a few seconds with the
# talvane host program, showing its output. Idempotent.
#   scripts/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

# Only what the run needs; the tests' packages are scripts/test.sh's.
scripts/deps.sh run
jobs=${TALVANE_JOBS:-$(nproc)}
# Without the tests' packages the build leaves the tests and benchmarks out
# (configuring them would need GoogleTest, Google Benchmark and chromium);
# scripts/test.sh installs those and configures them back in.
tests=ON
for p in libgtest-dev libbenchmark-dev chromium; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || tests=OFF
done
export TALVANE_BUILD_TESTS=$tests TALVANE_BUILD_BENCH=$tests
if [ -x build/release/talvane ]; then
  echo "run.sh: bringing build/release up to date: libtalvane.so, talvane.variables.csv, talvane"
else
  echo "run.sh: first build into build/release of libtalvane.so, its names file talvane.variables.csv" \
       "and the talvane program, on $jobs cores (about 15 s on 4 cores; the tests are not built)"
fi
start=$(date +%s)
# talvane_host depends on the library, whose build writes the names file.
scripts/build.sh release talvane_host
echo "run.sh: built in $(( $(date +%s) - start )) s"
exec build/release/talvane run --force RING_REQUEST=TRUE --trace BELL_OUT --trace BLINK1 --trace BLINK2 \
  --seconds "${1:-5}"
