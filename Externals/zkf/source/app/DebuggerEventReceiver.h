#pragma once

#include "zkf/event/EventReceiver.h"

namespace zkf {

// Ties the framework debugger, which sits below the event layer, to the
// system events: a return to the foreground resumes its networking, a move
// to the background stops it. Never consumes. The framework globals register
// one with the event manager.
class DebuggerEventReceiver final : public EventReceiver {
public:
    bool OnEvent(const CoreEvent& event) override;
};

}  // namespace zkf
