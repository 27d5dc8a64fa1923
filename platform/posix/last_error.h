// The POSIX backend's record of the last failed call, per thread: the
// counterpart of GetLastError(), holding the errno of that call.
#pragma once

namespace posix {
void set_last_error(int code);
}
