#pragma once

#include <string>
#include <vector>

#include "zkf/debugger/Module.h"
#include "zkwebtools/Mutex.h"

namespace zkwebtools {

// The HTTP client library as the desktop debugger sees it ("ZKWT20"): one
// process-wide object, made on first use and destroyed at exit. It answers
// nothing yet; its state is kept for the tool's plug-in to fill.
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
