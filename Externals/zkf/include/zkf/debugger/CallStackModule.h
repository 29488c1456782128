#pragma once

#include <cstdint>
#include <vector>

#include "zkf/debugger/Module.h"
#include "zkf/debugger/Packet.h"

namespace zkf::posix {
class ProcessSymbols;
}

namespace zkf::debugger {

// "COMMON", the module the desktop tool talks to first: the program's
// identification, the list of modules, the tool's announcement, and call
// stacks turned into function, file and line. Other modules capture call
// stacks through it.
//
// Code addresses travel to the tool as 32-bit offsets from the main
// program's load address (ToOffset); a stack the tool sends back is turned
// into addresses again with FromOffset before it is symbolised. Addresses
// outside the main program (shared libraries) do not survive the trip and
// come back as "error".
class CallStackModule : public Module {
public:
    // The longest stack one capture returns.
    static constexpr int kMaxFrames = 256;
    // The most frames message 0 symbolises.
    static constexpr int kMaxRequestDepth = 64;
    // Frames of the capture itself and of the allocation hooks that call it,
    // left out of every stack; and the outermost frames (process start-up),
    // dropped at the other end.
    static constexpr int kSkippedInnerFrames = 4;
    static constexpr int kDroppedOuterFrames = 3;

    // Message types.
    enum : int32_t {
        kRequestCallStack = 0,
        kRequestIdentification = 1,
        kRequestModules = 2,
        kToolConnected = 3,
        kIdentification = 4,
        kInt = 5,
        kCallStack = 6,
        kColorScreenshot = 7,
        kDepthScreenshot = 8,
        kString = 9,
        kModuleList = 10,
        kActivate = 11,
    };

    // A symbolised address.
    struct Symbol {
        DebugString function;
        DebugString file;
        int32_t line = 0;
    };

    // Creates the host if needed, then this module once; it lives for the run
    // (on the debugger heap, where the memory monitor does not see it).
    static CallStackModule* GetInstance();

    ~CallStackModule() override;

    // The return addresses of the calling thread's stack, innermost first,
    // without the capture's own frames: fills addresses[0..count-1], zero past
    // the valid entries, and answers how many are valid (at most kMaxFrames).
    // `hash`, when given, receives a value that is equal for two stacks with
    // equal frames. Callable from any thread at any time; captures may
    // overlap.
    static int CaptureCallStack(uintptr_t* addresses, int count, uint32_t* hash);

    // Function name (demangled), source file and line of a code address.
    // False, with the name "error", an empty file and line 0, when no symbol
    // holds the address; a symbol without line information gives the file
    // "error" and line 666.
    bool Symbolize(uintptr_t address, Symbol& record);

    // Message 6: the frames symbolised, each also printed to standard error.
    void SendCallStack(const char* module, const char* tag, int count, const uintptr_t* addresses);
    // Message 8 (depth) or 7 (colour); no frame-buffer read-back exists on
    // this platform, so the image is 0 x 0.
    void SendScreenshot(bool depth);
    void SendInt(int32_t value);
    void SendString(const char* text);
    // Message 11: asks a connected tool to come to the front.
    void SendActivate();

    void OnMessage(int32_t type, PacketReader& reader) override;

    // The main program's load address, and the conversions to and from the
    // offsets that travel.
    static uintptr_t GetProgramBase();
    static uint32_t ToOffset(uintptr_t address) { return uint32_t(address - GetProgramBase()); }
    static uintptr_t FromOffset(uint32_t offset) { return GetProgramBase() + offset; }

    // Whether the process's debug information could be opened.
    bool HasSourceLines() const;

private:
    CallStackModule();

    void OnRequestCallStack(PacketReader& reader);
    void SendModuleList();

    // The frame-buffer pixels of messages 7 and 8.
    std::vector<uint8_t, DebugStdAllocator<uint8_t>> mPixels;
    // The process's symbol and line tables.
    posix::ProcessSymbols* mSymbols = nullptr;
};

}  // namespace zkf::debugger
