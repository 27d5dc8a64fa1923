// The value model of generated code, for the runtime's own blocks: the
// application SDK's piece (talvane/sdk/values.h), under its old name.
#pragma once

#include "talvane/sdk/values.h"
