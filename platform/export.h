// Marks the library's exported functions and data. Everything else is built
// with hidden visibility, so a host sees exactly the names it binds to. The
// macro is part of the application SDK; the runtime uses the same one.
#pragma once

#include "talvane/sdk/export.h"
