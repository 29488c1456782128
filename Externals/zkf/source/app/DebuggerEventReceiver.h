#pragma once

#include "zkf/event/EventReceiver.h"

namespace zkf {

// The debugger host's event handling, kept here because the host sits below
// the event layer: a return to the foreground starts its network (listening
// again on the port it had), a move to the background closes the connection
// and both sockets. Never consumes. The framework globals register one with
// the event manager at priority 300, before the application sees the event.
class DebuggerEventReceiver final : public EventReceiver {
public:
    bool OnEvent(const CoreEvent& event) override;
};

}  // namespace zkf
