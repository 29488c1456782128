#pragma once

#include <vector>

#include "tessel/core/tessel_types.h"
#include "zkf/core/Mutex.h"

namespace tessel::debugger {

// The GPU analyzer's capture object of the engine's statics: made once at
// start (a static object, before any engine thread runs) with an empty
// list, two counters at 0 and its own lock. Whoever fills it takes the
// lock.
class CGPUCapture {
public:
    CGPUCapture() : m_mutex(false) {}
    CGPUCapture(const CGPUCapture&) = delete;
    CGPUCapture& operator=(const CGPUCapture&) = delete;

    // The process's one capture object.
    static CGPUCapture& getInstance();

    std::vector<const void*>& getEntries() { return m_entries; }
    u32 getCounter(u32 index) const { return index < 2 ? m_counters[index] : 0; }
    void setCounter(u32 index, u32 value)
    {
        if (index < 2) {
            m_counters[index] = value;
        }
    }
    zkf::Mutex& getMutex() { return m_mutex; }

private:
    std::vector<const void*> m_entries;
    u32 m_counters[2] = {0, 0};
    zkf::Mutex m_mutex;
};

}  // namespace tessel::debugger
