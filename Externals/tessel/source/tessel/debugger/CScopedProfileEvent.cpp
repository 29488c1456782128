#include "tessel/debugger/CScopedProfileEvent.h"

#include "tessel/debugger/CGPUDebugger.h"

namespace tessel::debugger {

CScopedProfileEvent::CScopedProfileEvent(uint32_t id) : m_id(EPS_NONE)
{
    open(id, getScopeName(id), nullptr);
}

CScopedProfileEvent::CScopedProfileEvent(const char* label) : m_id(EPS_NONE)
{
    open(EPS_SCOPE, label != nullptr ? label : getScopeName(EPS_SCOPE), nullptr);
}

CScopedProfileEvent::CScopedProfileEvent(uint32_t id, const SDrawInfo& draw) : m_id(EPS_NONE)
{
    open(id, getScopeName(id), &draw);
}

void CScopedProfileEvent::open(uint32_t id, const char* name, const SDrawInfo* draw)
{
    // The gate comes first: without a tool a scope costs a pointer test and
    // the connection test, and calls nothing else.
    CGPUDebugger* debugger = CGPUDebugger::getInstance();
    if (id == EPS_NONE || debugger == nullptr || !debugger->isScopeRecordingEnabled()) {
        return;
    }
    m_id = id;
    const SScopeRecord record = {id, name, 0, 0, 0, -1};
    debugger->beginScope(record, draw);
}

void CScopedProfileEvent::close()
{
    // The debugger may have gone with its device while the scope was open.
    if (CGPUDebugger* debugger = CGPUDebugger::getInstance()) {
        debugger->endScope(m_id);
    }
}

const char* CScopedProfileEvent::getScopeName(uint32_t id)
{
    return id < EPS_COUNT ? kProfileScopeNames[id] : "unknown";
}

}  // namespace tessel::debugger
