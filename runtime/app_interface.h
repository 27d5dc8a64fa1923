// The contract the runtime holds every application to (config_init__,
// config_run__, dbgvardsc, debug_buffer_capacity): declared by the
// application SDK, where generated code finds it too.
#pragma once

#include "talvane/sdk/application.h"
