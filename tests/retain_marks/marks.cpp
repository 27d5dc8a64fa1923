// The bodies of the retain-marks test application (its records, init
// functions and table are generated from marks.st). Nothing runs: the tests
// look at what the init marks.
#include "talvane/sdk.h"
#include "marks.h"

extern "C" {

TALVANE_EXPORT void BOX_body__(BOX *data__) { (void)data__; }

TALVANE_EXPORT void MARKS_body__(MARKS *data__) { (void)data__; }

}  // extern "C"
