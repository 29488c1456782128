#include "platform/posix/SymbolCalls.h"

#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <link.h>
#include <unistd.h>

#include <cstring>

namespace zkf::posix {

namespace {

// libdw finds the process's files through /proc and the standard debug
// information paths.
char* gDebugInfoPath = nullptr;
const Dwfl_Callbacks kProcessCallbacks = {
    dwfl_linux_proc_find_elf,
    dwfl_standard_find_debuginfo,
    nullptr,
    &gDebugInfoPath,
};

int FindProgram(dl_phdr_info* info, size_t, void* data)
{
    // The first object listed is the main program.
    *static_cast<uintptr_t*>(data) = uintptr_t(info->dlpi_addr);
    return 1;
}

}  // namespace

__attribute__((noinline)) int CaptureReturnAddresses(void** frames, int count)
{
    if (count <= 0)
        return 0;
    // backtrace lists this function's own frame first, and a sanitizer's
    // wrapper of it may come before that: the list starts for the caller at
    // the return address into it.
    void* const caller = __builtin_return_address(0);
    const int captured = backtrace(frames, count + kCaptureScratch);
    int first = 0;
    while (first < captured && first < kCaptureScratch && frames[first] != caller)
        ++first;
    if (first == captured || first == kCaptureScratch)
        first = 1;
    int kept = captured - first;
    if (kept > count)
        kept = count;
    if (kept <= 0)
        return 0;
    std::memmove(frames, frames + first, sizeof(void*) * size_t(kept));
    return kept;
}

uintptr_t GetProgramLoadAddress()
{
    uintptr_t address = 0;
    dl_iterate_phdr(&FindProgram, &address);
    return address;
}

ProcessSymbols::ProcessSymbols()
{
    Dwfl* process = dwfl_begin(&kProcessCallbacks);
    if (!process)
        return;
    if (dwfl_linux_proc_report(process, getpid()) != 0 || dwfl_report_end(process, nullptr, nullptr) != 0) {
        dwfl_end(process);
        return;
    }
    mProcess = process;
}

ProcessSymbols::~ProcessSymbols()
{
    if (mProcess)
        dwfl_end(mProcess);
}

Dwfl_Module* ProcessSymbols::FindModule(uintptr_t address)
{
    if (!mProcess)
        return nullptr;
    if (Dwfl_Module* module = dwfl_addrmodule(mProcess, Dwarf_Addr(address)))
        return module;
    // A library loaded after the last look at the process.
    dwfl_report_begin_add(mProcess);
    if (dwfl_linux_proc_report(mProcess, getpid()) != 0 || dwfl_report_end(mProcess, nullptr, nullptr) != 0)
        return nullptr;
    return dwfl_addrmodule(mProcess, Dwarf_Addr(address));
}

const char* ProcessSymbols::FindSymbolName(uintptr_t address)
{
    Dl_info info = {};
    if (dladdr(reinterpret_cast<void*>(address), &info) != 0 && info.dli_sname)
        return info.dli_sname;
    Dwfl_Module* module = FindModule(address);
    if (!module)
        return nullptr;
    GElf_Off offset = 0;
    GElf_Sym symbol;
    return dwfl_module_addrinfo(module, Dwarf_Addr(address), &offset, &symbol, nullptr, nullptr, nullptr);
}

const char* ProcessSymbols::FindSourceLine(uintptr_t address, int& line, const char*& folder)
{
    line = 0;
    folder = nullptr;
    Dwfl_Module* module = FindModule(address);
    Dwfl_Line* entry = module ? dwfl_module_getsrc(module, Dwarf_Addr(address)) : nullptr;
    if (!entry)
        return nullptr;
    const char* file = dwfl_lineinfo(entry, nullptr, &line, nullptr, nullptr, nullptr);
    if (file)
        folder = dwfl_line_comp_dir(entry);
    return file;
}

}  // namespace zkf::posix
