#include "tessel/debugger/SDrawOverrides.h"

#include <atomic>

namespace tessel::debugger {

namespace {

const SDrawOverrides kDefaultDrawOverrides;
// Set by the tool's thread, read by the drawing thread.
std::atomic<const SDrawOverrides*> currentDrawOverrides{&kDefaultDrawOverrides};

}  // namespace

const SDrawOverrides& getDrawOverrides()
{
    return *currentDrawOverrides.load(std::memory_order_acquire);
}

void setDrawOverrides(const SDrawOverrides* overrides)
{
    currentDrawOverrides.store(overrides != nullptr ? overrides : &kDefaultDrawOverrides, std::memory_order_release);
}

}  // namespace tessel::debugger
