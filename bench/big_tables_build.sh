#!/usr/bin/env bash
# Build times of programs with large tables: talvane-stc, the C++ compiler on
# the generated tables file (what dominates), and the whole `talvane build`,
# for three generated programs:
#   arrays       a 10 000-element INT array and a 1 000-entry array of
#                structures, no initialiser (14 002 table entries);
#   initialised  the same with every element initialised, plus a 100 000-
#                element array of two runs, a 100 x 100 DINT array and a
#                10 000-entry array of structures (164 002 entries);
#   structures   10 000 structures each initialised with its own values
#                (50 002 entries).
# Also gives the machine's load before the builds (the times depend on it).
#   bench/big_tables_build.sh [BUILD_DIR]      (default build/release)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/release}
stc=$build/talvane-stc
talvane=$build/talvane
for tool in "$stc" "$talvane"; do
  [ -x "$tool" ] || { echo "no $tool: build the release flavour first (scripts/build.sh release)" >&2; exit 1; }
done
cxx=${CXX:-g++}
work=$(mktemp -d /tmp/talvane-big-tables.XXXXXX)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import sys, os
work = sys.argv[1]
head = """TYPE
  ITEM : STRUCT
    ID : DINT;
    LEVEL : REAL := 1.5;
    NAME : STRING[16] := 'item';
    ON : BOOL;
  END_STRUCT;
END_TYPE

PROGRAM BIG
  VAR
"""
tail = """    I : DINT;
    CYCLE : DINT;
  END_VAR
  CYCLE := CYCLE + 1;
  FOR I := 1 TO 10000 DO
    VALUES[I] := DINT_TO_INT(I + CYCLE);
  END_FOR;
  FOR I := 0 TO 999 DO
    ITEMS[I].ID := I * 2 + CYCLE;
  END_FOR;
END_PROGRAM
"""
values = ", ".join(str(i % 100) for i in range(10000))
items = ", ".join("(ID := %d, ON := TRUE)" % i for i in range(1000))
many = ", ".join("(ID := %d, ON := TRUE, NAME := 'n%d')" % (i, i % 7) for i in range(10000))
programs = {
    "arrays": "    VALUES : ARRAY[1..10000] OF INT;\n    ITEMS : ARRAY[0..999] OF ITEM;\n",
    "initialised": "    VALUES : ARRAY[1..10000] OF INT := [%s];\n    BIGV : ARRAY[0..99999] OF INT := [50000(1), 50000(2)];\n"
                   "    GRID : ARRAY[0..99, 0..99] OF DINT;\n    ITEMS : ARRAY[0..999] OF ITEM := [%s];\n"
                   "    MORE : ARRAY[0..9999] OF ITEM;\n" % (values, items),
    "structures": "    VALUES : ARRAY[1..10000] OF INT;\n    ITEMS : ARRAY[0..9999] OF ITEM := [%s];\n" % many,
}
for name, declarations in programs.items():
    with open(os.path.join(work, name + ".st"), "w") as f:
        f.write(head + declarations + tail)
PY

# The wall-clock seconds of a command, which must succeed.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >"$work/last.log" 2>&1 || { echo "failed: $*" >&2; cat "$work/last.log" >&2; exit 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
}
echo "load before the builds: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-12s %8s %10s %14s %14s\n' program entries stc_s cxx_tables_s talvane_build_s
for name in arrays initialised structures; do
  out=$work/$name.out
  stc_time=$(seconds "$stc" --name big --out-dir "$out" "$work/$name.st")
  entries=$(($(wc -l < "$out/big.variables.csv") - 1))
  cxx_time=$(seconds "$cxx" -std=c++17 -O2 -fPIC -I"$top/include" -I"$out" -c "$out/big_tables.cpp" -o "$out/tables.o")
  build_time=$(seconds "$talvane" build -o "$work/$name.lib" "$work/$name.st")
  printf '%-12s %8s %10.2f %14.2f %14.2f\n' "$name" "$entries" "$stc_time" "$cxx_time" "$build_time"
done
