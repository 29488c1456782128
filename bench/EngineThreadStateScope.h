// Takes the engine's per-thread state (the process buffer heap and the
// random generator) off the calling thread again when it goes, unless the
// thread had it before. The engine's first device, and whatever starts the
// state itself, leaves it on the main thread for good; a benchmark that does
// so keeps it from the other files of its program, which then allocate as
// they would in a process of their own.
#pragma once

#include "tessel/core/EngineThreadState.h"

namespace zkbench {

class EngineThreadStateScope {
public:
    EngineThreadStateScope() : mHadState(tessel::core::getThreadProcessBufferHeap() != nullptr) {}
    ~EngineThreadStateScope()
    {
        if (!mHadState && tessel::core::getThreadProcessBufferHeap() != nullptr) {
            tessel::core::exitEngineThreadState();
        }
    }
    EngineThreadStateScope(const EngineThreadStateScope&) = delete;
    EngineThreadStateScope& operator=(const EngineThreadStateScope&) = delete;

private:
    bool mHadState;
};

}  // namespace zkbench
