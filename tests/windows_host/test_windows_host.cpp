// talvane.dll as a Windows program drives it: loaded with LoadLibraryA from
// the program's own folder, every export bound with GetProcAddress as a
// plain C function (the C calling convention), and called in the orders a
// host uses: start, scan cycles every 20 ms, force and trace through the
// debugger, the log, stop, and a restart with __tick counting on.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The exports, as a host declares them for itself.
struct Exports {
    int(__cdecl *startPLC)(int, char **);
    void(__cdecl *stopPLC)();
    int(__cdecl *suspendDebug)(int);
    void(__cdecl *resumeDebug)();
    void(__cdecl *ResetDebugVariables)();
    void(__cdecl *RegisterDebugVariable)(uint32_t, void *);
    int(__cdecl *GetDebugData)(uint32_t *, uint32_t *, void **);
    int32_t(__cdecl *FreeDebugData)();
    int(__cdecl *LogMessage)(uint8_t, const char *, uint32_t);
    uint32_t(__cdecl *GetLogCount)(uint8_t);
    uint32_t(__cdecl *GetLogMessage)(uint8_t, uint32_t, char *, uint32_t, uint32_t *, uint32_t *, uint32_t *);
    int(__cdecl *ForceSaveRetainReq)();
    volatile uint32_t *tick;
    volatile int *shutdown;
};

// Table indices of the bell's variables (talvane.variables.csv).
constexpr uint32_t kBlink1 = 47;
constexpr uint32_t kBlink2 = 49;
constexpr uint32_t kRingRequest = 52;
constexpr uint32_t kBellOut = 53;

std::string program_folder() {
    char path[MAX_PATH * 4];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string text(path, n);
    return text.substr(0, text.find_last_of("\\/"));
}

template <typename F>
void bind(HMODULE dll, const char *name, F *out) {
    *out = reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(dll, name)));
    EXPECT_NE(*out, nullptr) << name;
}

class WindowsHost : public ::testing::Test {
protected:
    void SetUp() override {
        dll_ = LoadLibraryA((program_folder() + "\\talvane.dll").c_str());
        ASSERT_NE(dll_, nullptr) << "LoadLibraryA failed: " << GetLastError();
        bind(dll_, "startPLC", &x_.startPLC);
        bind(dll_, "stopPLC", &x_.stopPLC);
        bind(dll_, "suspendDebug", &x_.suspendDebug);
        bind(dll_, "resumeDebug", &x_.resumeDebug);
        bind(dll_, "ResetDebugVariables", &x_.ResetDebugVariables);
        bind(dll_, "RegisterDebugVariable", &x_.RegisterDebugVariable);
        bind(dll_, "GetDebugData", &x_.GetDebugData);
        bind(dll_, "FreeDebugData", &x_.FreeDebugData);
        bind(dll_, "LogMessage", &x_.LogMessage);
        bind(dll_, "GetLogCount", &x_.GetLogCount);
        bind(dll_, "GetLogMessage", &x_.GetLogMessage);
        bind(dll_, "ForceSaveRetainReq", &x_.ForceSaveRetainReq);
        bind(dll_, "__tick", &x_.tick);
        bind(dll_, "PLC_shutdown", &x_.shutdown);
    }
    void TearDown() override {
        if (dll_ != nullptr) FreeLibrary(dll_);
    }

    struct Trace {
        uint32_t tick;
        std::vector<uint8_t> bytes;
    };
    // One turn of the host's debugger loop; false when the wait failed.
    bool receive(Trace *trace) {
        uint32_t size = 0;
        void *buffer = nullptr;
        if (x_.GetDebugData(&trace->tick, &size, &buffer) != 0) return false;
        const auto *p = static_cast<const uint8_t *>(buffer);
        trace->bytes.assign(p, p + size);
        EXPECT_EQ(x_.FreeDebugData(), 1);
        return true;
    }
    // Receives `count` traces of the four bell variables and checks that
    // each is one cycle's consistent view: the bell sounds exactly when the
    // request and both blinkers are on. Returns the ticks.
    std::vector<uint32_t> receive_bell_traces(size_t count, bool *bell_sounded) {
        std::vector<uint32_t> ticks;
        Trace t;
        while (ticks.size() < count && receive(&t)) {
            if (t.bytes.size() != 4) {
                ADD_FAILURE() << "a trace of " << t.bytes.size() << " bytes";
                break;
            }
            // Ascending index order: BLINK1, BLINK2, RING_REQUEST, BELL_OUT.
            const bool blink1 = t.bytes[0] != 0, blink2 = t.bytes[1] != 0, ring = t.bytes[2] != 0;
            EXPECT_TRUE(ring) << "forced TRUE, tick " << t.tick;
            EXPECT_EQ(t.bytes[3] != 0, ring && blink1 && blink2) << "tick " << t.tick;
            if (t.bytes[3] != 0) *bell_sounded = true;
            if (!ticks.empty()) {
                EXPECT_GT(t.tick, ticks.back()) << "one trace per cycle at most";
            }
            ticks.push_back(t.tick);
        }
        return ticks;
    }

    // Traces the bell and forces its request TRUE.
    void register_bell() {
        x_.suspendDebug(0);
        uint8_t on = 1;
        x_.ResetDebugVariables();
        x_.RegisterDebugVariable(kBlink1, nullptr);
        x_.RegisterDebugVariable(kBlink2, nullptr);
        x_.RegisterDebugVariable(kRingRequest, &on);
        x_.RegisterDebugVariable(kBellOut, nullptr);
        x_.resumeDebug();
    }

    HMODULE dll_ = nullptr;
    Exports x_ = {};
};

TEST_F(WindowsHost, StartsCyclesTracesForcesLogsStopsAndRestarts) {
    ASSERT_EQ(x_.startPLC(0, nullptr), 0);
    register_bell();

    // 1.2 s of cycles: the slow blinker switches on after 1 s, and the bell
    // sounds with the fast blinker's next pulse.
    bool sounded = false;
    std::vector<uint32_t> first = receive_bell_traces(60, &sounded);
    ASSERT_EQ(first.size(), 60u);

    const char text[] = "hello from a Windows host";
    x_.LogMessage(2, text, sizeof text - 1);
    ASSERT_EQ(x_.GetLogCount(2), 1u);
    char back[64] = {};
    uint32_t tick = 0, sec = 0, nsec = 0;
    uint32_t length = x_.GetLogMessage(2, 0, back, sizeof back, &tick, &sec, &nsec);
    EXPECT_EQ(std::string(back, length), text);
    EXPECT_GE(tick, first.front());

    x_.suspendDebug(1);  // the debugger stops before the runtime
    x_.stopPLC();
    EXPECT_EQ(*x_.shutdown, 1);
    EXPECT_EQ(x_.ForceSaveRetainReq(), 1) << "the last cycle ran with PLC_shutdown set";
    const uint32_t stopped_at = *x_.tick;
    EXPECT_GE(stopped_at, first.back());
    Trace none;
    EXPECT_FALSE(receive(&none)) << "after the stop the debugger's wait fails";

    // A restart in the same process: __tick counts on. The variables are
    // back at their initial values (a forced flag stays, its value does
    // not), so the host forces the request again.
    ASSERT_EQ(x_.startPLC(0, nullptr), 0);
    register_bell();
    std::vector<uint32_t> second = receive_bell_traces(70, &sounded);
    x_.stopPLC();
    ASSERT_EQ(second.size(), 70u);
    EXPECT_GT(second.front(), stopped_at);
    EXPECT_TRUE(sounded) << "the bell sounded in 2.6 s of ringing";
}

}  // namespace
