#pragma once

#include <cstddef>
#include <cstdint>

namespace zkf::debugger {

// The one table through which the developer tools name objects to the
// desktop tool (tweakables, animators, resources): ids on the wire are 32-bit,
// pointers are 64-bit, so a pointer gets an id on first sight and keeps it
// while the object lives; an id is never given twice. An object that goes
// away is forgotten, and the tool's later use of its id finds nothing. Safe
// on any thread (under the debugger lock); its memory is the debugger heap's.
class ObjectIds {
public:
    // The object's id, given now when it has none; 0 for null.
    static uint32_t GetId(const void* object);
    // The object of an id, or null when the id names nothing alive.
    static const void* Find(uint32_t id);
    // The object is gone: its id names nothing from now on.
    static void Forget(const void* object);
    static size_t GetCount();
};

}  // namespace zkf::debugger
