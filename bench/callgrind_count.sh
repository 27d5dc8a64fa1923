# Sourced by the benchmark scripts that count instructions with callgrind
# (valgrind): figures that do not depend on the machine's load or clock.
#
#   callgrind_count WORK NAME FUNCTION PROGRAM [ARGS...]
#
# runs PROGRAM under callgrind with collection on only inside FUNCTION (a
# symbol, or a callgrind pattern such as 'NAME*'), so that the run's total
# is FUNCTION's inclusive cost (everything it calls) over all its calls, and
# prints that total. The program's output goes to WORK/NAME.log; a failed
# run prints it and fails (with `set -e`, `x=$(callgrind_count ...)` stops
# the script).
#
#   callgrind_require
#
# stops the script with a clear message when valgrind is not installed.

callgrind_require() {
  if ! command -v valgrind >/dev/null 2>&1; then
    echo "$(basename "$0"): valgrind is missing (scripts/deps.sh bench installs it)" >&2
    exit 1
  fi
}

callgrind_count() {
  local work=$1 name=$2 function=$3
  shift 3
  if ! valgrind --tool=callgrind --callgrind-out-file="$work/$name.out" --toggle-collect="$function" \
       "$@" >"$work/$name.log" 2>&1; then
    echo "$(basename "$0"): the run of $* failed:" >&2
    cat "$work/$name.log" >&2
    return 1
  fi
  awk '/^(summary|totals):/ { print $2; exit }' "$work/$name.out"
}
