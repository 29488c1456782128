#pragma once

#include <cstdint>

struct Dwfl;
struct Dwfl_Module;

// The process's code addresses as the system sees them: return addresses of
// the running thread, the main program's load address, and the names and
// source lines of code addresses. Plain calls, so that the debugger
// includes no system header.
namespace zkf::posix {

// Room CaptureReturnAddresses needs beyond the frames asked for.
constexpr int kCaptureScratch = 4;
// The return addresses of the calling thread, innermost first: frames[0] is
// the return address into the caller of this function. `frames` holds
// count + kCaptureScratch entries. Answers how many were filled (at most
// count).
int CaptureReturnAddresses(void** frames, int count);

// Where the main program is loaded (0 for a program that is not relocated).
uintptr_t GetProgramLoadAddress();

// The symbol tables and line tables of the process's files (libdw). Not
// thread-safe: one lookup at a time.
class ProcessSymbols {
public:
    ProcessSymbols();
    ~ProcessSymbols();
    ProcessSymbols(const ProcessSymbols&) = delete;
    ProcessSymbols& operator=(const ProcessSymbols&) = delete;

    // Whether libdw could read the process (the symbol tables and lines need
    // it; exported names are found without it).
    bool IsOpen() const { return mProcess != nullptr; }
    // The linker name of the function that holds `address`: the dynamic
    // symbols first, then the files' own symbol tables (which also hold the
    // functions private to one source file). Null when none holds it.
    const char* FindSymbolName(uintptr_t address);
    // The source file and line of `address`; null when there is no line
    // information. `folder` receives the compiler's folder, to which a
    // relative file name belongs (null when unknown).
    const char* FindSourceLine(uintptr_t address, int& line, const char*& folder);

private:
    Dwfl_Module* FindModule(uintptr_t address);

    Dwfl* mProcess = nullptr;
};

}  // namespace zkf::posix
