/* Compiled as C11: the public header must be valid C, and the packed record
 * sizes a C host computes must match the library's. */
#include "talvane/talvane.h"
#include "application/bell/bell.h"

_Static_assert(sizeof(BoolCell) == 2, "BOOL cell");
_Static_assert(sizeof(UintCell) == 3, "UINT cell");
_Static_assert(sizeof(DintCell) == 5, "32-bit cell");
_Static_assert(sizeof(TimeCell) == 9, "TIME cell");
_Static_assert(sizeof(StringCell) == 128, "STRING cell");
_Static_assert(sizeof(TON) == 48, "TON record");

unsigned header_is_c_program_size(void) { return (unsigned)sizeof(PROGRAM0); }
