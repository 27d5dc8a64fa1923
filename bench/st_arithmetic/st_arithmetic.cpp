// The compiled-code benchmark: runs the ST program ARITH (compiled by
// talvane-stc) or its hand-written twin for a number of executions, for
// callgrind to count (bench/st_arithmetic/compare):
//   st_arithmetic compiled|hand [EXECUTIONS]
// Both must leave the same values: the run prints them.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "arith.h"
#include "talvane/sdk.h"

void ARITH_hand_body__(ARITH *data__);

int main(int argc, char **argv) {
    const bool hand = argc > 1 && std::strcmp(argv[1], "hand") == 0;
    const long executions = argc > 2 ? std::atol(argv[2]) : 10000;
    static ARITH p;
    ARITH_init__(&p, 0);
    for (long i = 0; i < executions; ++i) {
        if (hand) {
            ARITH_hand_body__(&p);
        } else {
            ARITH_body__(&p);
        }
    }
    std::printf("%s: SUM %d BIGGEST %d RUNS %d SEED %u\n", hand ? "hand" : "compiled", p.SUM.value, p.BIGGEST.value,
                p.RUNS.value, p.SEED.value);
    return 0;
}
