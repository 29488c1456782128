#pragma once

#include <string>
#include <vector>

#include "zkf/debugger/Module.h"
#include "zkwebtools/Mutex.h"

namespace zkwebtools {

// The HTTP client library as the desktop debugger sees it ("ZKWT20"): one
// process-wide object, made by the library's process-wide start-up (or a
// first GetInstance before it) and destroyed at exit. It registers itself
// with the debugger host when made and leaves the registry when destroyed.
// It answers nothing yet; its state is kept for the tool's plug-in to fill.
class DebuggerModule : public zkf::debugger::Module {
public:
    static DebuggerModule& GetInstance();

    ~DebuggerModule() override;

private:
    DebuggerModule();

    // What the tool's plug-in will keep here: three switches, a list of
    // entries and a text, under the lock.
    [[maybe_unused]] bool m_flags[3] = {false, false, false};
    std::vector<std::string> m_entries;
    std::string m_text;
    Mutex m_mutex;
};

}  // namespace zkwebtools
