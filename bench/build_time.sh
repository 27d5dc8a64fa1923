#!/usr/bin/env bash
# The whole `talvane build` of a generated Structured Text program of about
# LINES lines (default 30 000): function blocks of about 40 lines each (IF,
# CASE, FOR, WHILE, REPEAT, a timer, INT and REAL arithmetic), a program
# that calls every one, and a configuration. Times the cold build (a fresh
# output folder) and the build after one POU's body changed, and says what
# each compiled.
#   bench/build_time.sh [LINES] [TALVANE]      (TALVANE: default build/release/talvane)
# The C++ compiler runs TALVANE_JOBS files at once (default: every core).
set -euo pipefail
lines=${1:-30000}
talvane=${2:-$(cd "$(dirname "$0")/.." && pwd)/build/release/talvane}
work=$(mktemp -d /tmp/talvane-build-time.XXXXXX)
trap 'rm -rf "$work"' EXIT

# generate N BODY_CONSTANT: the program, block N's body using the constant.
generate() {
  python3 - "$lines" "$1" "$2" <<'PY'
import sys
wanted, changed, constant = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
def block(n):
    k = constant if n == changed else "3"
    return f"""(* Block {n}: a counter with limits, a filter and a state machine. *)
FUNCTION_BLOCK FB_{n}
  VAR_INPUT
    ENABLE : BOOL;
    SETPOINT : REAL := 1.5E2;
    LIMIT : INT := 16#7F;
  END_VAR
  VAR_OUTPUT
    DONE : BOOL;
    VALUE : REAL;
  END_VAR
  VAR
    STATE : INT;
    I : INT;
    ACC : REAL;
    TMR : TON;
  END_VAR
  TMR(IN := ENABLE AND NOT DONE, PT := T#1s500ms);
  IF NOT ENABLE THEN
    STATE := 0;
    RETURN;
  END_IF;
  CASE STATE OF
    0: VALUE := 0.0; STATE := 1;
    1, 2:
      FOR I := 0 TO 15 BY 1 DO
        ACC := ACC * 0.9 + SETPOINT * 0.1; // low-pass
        IF ACC > SETPOINT THEN EXIT; END_IF;
      END_FOR;
      STATE := STATE + {k};
    3..9:
      WHILE I > 0 AND VALUE < SETPOINT DO
        VALUE := VALUE + ACC / (1.0 + INT_TO_REAL(I));
        I := I - 1;
      END_WHILE;
      IF TMR.Q THEN STATE := 10; ELSIF I < LIMIT THEN STATE := STATE + 1; ELSE STATE := 3; END_IF;
  ELSE
    DONE := TRUE;
    REPEAT
      I := I + 1;
    UNTIL I >= LIMIT END_REPEAT;
  END_CASE;
END_FUNCTION_BLOCK

"""
out, count, n = [], 0, 0
while count < wanted - 12 - 2 * n:
    b = block(n); out.append(b); count += b.count("\n"); n += 1
out.append("PROGRAM MAIN\n  VAR\n" + "".join(f"    B{i} : FB_{i};\n" for i in range(n)) + "  END_VAR\n")
out.append("".join(f"  B{i}(ENABLE := TRUE);\n" for i in range(n)) + "END_PROGRAM\n\n")
out.append("CONFIGURATION big\n  RESOURCE RES0\n    TASK CYCLIC (INTERVAL := T#20ms);\n"
           "    PROGRAM INSTANCE0 WITH CYCLIC : MAIN;\n  END_RESOURCE\nEND_CONFIGURATION\n")
sys.stdout.write("".join(out))
PY
}

generate -1 3 >"$work/big.st"
echo "program: $(wc -l <"$work/big.st") lines, $(grep -c '^FUNCTION_BLOCK' "$work/big.st") function blocks + 1 program"
cd "$work"
timed() {
  local start end
  start=$(date +%s.%N)
  "$talvane" build -o out big.st 2>&1 | tail -n 1
  end=$(date +%s.%N)
  echo "  $1: $(echo "$end - $start" | bc) s"
}
timed "cold build"
generate 7 4 >"$work/big.st"
timed "one POU changed"
timed "nothing changed"
