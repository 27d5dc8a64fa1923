// The runtime's side of the once-per-place run-time error
// (talvane/sdk/fault.h): the count of starts that the sites compare with.
#pragma once

#include <cstdint>

// Called once at each start, before the application's init: every site may
// log once more from now on.
void st_fault_new_start();

// The current start's number: 1 from the load, one more at each start.
uint32_t st_fault_start_number();
