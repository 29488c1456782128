#pragma once

namespace zkf {

// Turns events of the types it is attached to into the binary form that
// travels to and from the remote controller. The event manager owns the
// default one and attaches it to the framework's input and application types;
// the binary form itself is written by its subclasses.
class EventSerializer {
public:
    EventSerializer() = default;
    virtual ~EventSerializer();

    EventSerializer(const EventSerializer&) = delete;
    EventSerializer& operator=(const EventSerializer&) = delete;
};

}  // namespace zkf
