// Stop requests from the console: Ctrl-C, Ctrl-Break, and the console window
// closed, the user logging off or the system shutting down.
//
// The handler runs on a thread the system starts for it. It records the
// first request in a manual-reset event, so that every later wait sees it.
// A second Ctrl-C is passed on to the default handler, which ends the
// process at once (a host that does not stop, a hung evaluation, say). For a
// close, log-off or shut-down the system ends the process as soon as the
// handler returns, so the handler gives the host a few seconds to stop the
// runtime and write its files first.
#include <windows.h>

#include "platform/host.h"

namespace {

HANDLE stop_event = nullptr;
volatile LONG requested = 0;

BOOL WINAPI on_console_event(DWORD event) {
    if (InterlockedExchange(&requested, 1) != 0) return FALSE;  // the default handler ends the process
    SetEvent(stop_event);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        Sleep(4000);  // the system allows about five seconds
    }
    return TRUE;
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

bool plat_stop_requested_wait(uint32_t timeout_ms) {
    if (stop_event == nullptr) {
        plat_sleep_ms(timeout_ms);
        return false;
    }
    return WaitForSingleObject(stop_event, timeout_ms) == WAIT_OBJECT_0;
}
