#include "tessel/debugger/CScopedProfileEvent.h"

#include "tessel/debugger/CGPUDebugger.h"

namespace tessel::debugger {

CScopedProfileEvent::CScopedProfileEvent(uint32_t id) : m_id(EPS_NONE)
{
    CGPUDebugger* debugger = CGPUDebugger::getInstance();
    if (id == EPS_NONE || debugger == nullptr || !debugger->isScopeRecordingEnabled()) {
        return;
    }
    m_id = id;
    const SScopeRecord record = {getScopeName(id), id, {0, 0, 0, 0, 0}, -1};
    debugger->beginScope(record);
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
