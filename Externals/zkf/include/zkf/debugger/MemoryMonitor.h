#pragma once

#include <cstdint>

namespace zkf::debugger {

// The developer tools' view of the process's allocations. For now it only
// keeps the names of the allocation tags that the libraries' heaps register
// (the Flash player's unit heaps, for example); the monitor's reports build
// on that list.
class MemoryMonitor {
public:
    // The process's monitor, created on first use and never destroyed, so
    // heaps may register from static constructors and destructors alike.
    static MemoryMonitor* GetInstance();

    // Appends a copy of `name` to the tag list and returns its index: tags
    // count up from 0 in registration order and are never removed. A null
    // name is listed as the empty text.
    int32_t AddTag(const char* name);

private:
    MemoryMonitor() = default;
    struct State;
    State* mState = nullptr;
};

}  // namespace zkf::debugger
