#pragma once

#include <cstddef>
#include <cstdint>

namespace zkf {

// User event types are numbered from here upward in registration order;
// everything below belongs to the framework.
constexpr int USER_EVENT_TYPE_BASE = 1000;

enum EventFlag : uint16_t {
    EVENT_FLAG_EXTERNAL = 1,  // came from outside the process (remote controller)
    EVENT_FLAG_POSTED = 2,    // went through the event manager's queue
};

// The head of every event. Payload types derive from it and stay plain data:
// the manager copies events bytewise (the registered size of their type), so
// a payload may hold pointers but never anything with an owner.
struct CoreEvent {
    // Every registered size must stay below this; queued events live in slots
    // of exactly this many bytes.
    static constexpr size_t MAX_SIZE = 128;

    uint16_t mType = 0;
    uint16_t mFlags = 0;

    CoreEvent() = default;
    explicit CoreEvent(int type) : mType(static_cast<uint16_t>(type)) {}
};

}  // namespace zkf
