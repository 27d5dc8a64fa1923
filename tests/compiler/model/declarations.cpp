// The native bodies of declarations.st: they do nothing; the application
// exists for its generated records and tables.
#include "talvane/sdk.h"
#include "declarations.h"

extern "C" {

TALVANE_EXPORT void tv5_class_body__(tv5_class *data__) { (void)data__; }
TALVANE_EXPORT void MAIN_body__(MAIN *data__) { (void)data__; }
TALVANE_EXPORT void HELPER_body__(HELPER *data__) { (void)data__; }

}  // extern "C"
