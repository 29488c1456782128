/*
 * Starts or stops the debugger's network as the program moves between foreground and background.
 */
#include "app/DebuggerEventReceiver.h"

#include "zkf/debugger/Debugger.h"
#include "zkf/event/AppEvents.h"

namespace zkf {

bool DebuggerEventReceiver::OnEvent(const CoreEvent& event)
{
    if (event.mType != AET_SYSTEM)
        return false;
    // The cast is unchecked, so the type test above has to come first.
    const auto& system = static_cast<const SystemEvent&>(event);
    debugger::Debugger* debugger = debugger::Debugger::GetInstance();
    if (system.mState == SYSTEM_STATE_FOREGROUND)
        debugger->StartNetwork();
    else if (system.mState == SYSTEM_STATE_BACKGROUND)
        debugger->StopNetwork();
    return false;
}

}  // namespace zkf
