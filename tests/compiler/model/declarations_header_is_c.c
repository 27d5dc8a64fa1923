/* The generated header of declarations.st is valid C: a C host includes it. */
#include "declarations.h"

unsigned declarations_main_size(void);
unsigned declarations_main_size(void) { return (unsigned)sizeof(MAIN); }
