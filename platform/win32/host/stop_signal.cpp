// Stop requests from the console: Ctrl-C, Ctrl-Break, and the console window
// closed, the user logging off or the system shutting down.
//
// The handler runs on a thread the system starts for it. It records the
// first request and its kind in a manual-reset event, so that every later
// wait sees it. A second Ctrl-C is passed on to the default handler, which
// ends the process at once (a host that does not stop, a hung evaluation,
// say). For a close, log-off or shut-down the system ends the process as
// soon as the handler returns, so the handler gives the host a few seconds
// to stop the runtime and write its files first, also when the close comes
// after a Ctrl-C whose stop is still under way.
#include <windows.h>

#include "platform/host_services.h"
#include "platform/platform.h"

namespace {

HANDLE stop_event = nullptr;
volatile LONG requested = 0;
volatile LONG first_event = -1;  // the console event of the first request

BOOL WINAPI on_console_event(DWORD event) {
    const bool ending = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    const bool first = InterlockedExchange(&requested, 1) == 0;
    if (first) {
        InterlockedExchange(&first_event, static_cast<LONG>(event));
        SetEvent(stop_event);
    }
    if (ending) {
        Sleep(4000);  // the system allows about five seconds
        return TRUE;
    }
    return first ? TRUE : FALSE;  // FALSE: the default handler ends the process
}

}  // namespace

bool plat_stop_requests_install() {
    if (stop_event != nullptr) return true;
    stop_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (stop_event == nullptr) return false;
    if (SetConsoleCtrlHandler(on_console_event, TRUE) == FALSE) {
        CloseHandle(stop_event);
        stop_event = nullptr;
        return false;
    }
    return true;
}

const char *plat_stop_request_reason() {
    switch (InterlockedCompareExchange(&first_event, -1, -1)) {
        case -1: return nullptr;
        case CTRL_CLOSE_EVENT: return "console closed";
        case CTRL_LOGOFF_EVENT: return "log-off";
        case CTRL_SHUTDOWN_EVENT: return "shut-down";
        default: return "stop signal";
    }
}

bool plat_stop_requested_wait(uint32_t timeout_ms) {
    if (stop_event == nullptr) {
        plat_sleep_ms(timeout_ms);
        return false;
    }
    return WaitForSingleObject(stop_event, timeout_ms) == WAIT_OBJECT_0;
}
