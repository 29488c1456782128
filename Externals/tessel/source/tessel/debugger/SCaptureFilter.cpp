#include "tessel/debugger/SCaptureFilter.h"

#include <atomic>

namespace tessel::debugger {

namespace {

const SCaptureFilter kPassThroughFilter;
// Set by the tool's thread, read by the drawing thread.
std::atomic<const SCaptureFilter*> currentCaptureFilter{&kPassThroughFilter};

}  // namespace

const SCaptureFilter& getCaptureFilter()
{
    return *currentCaptureFilter.load(std::memory_order_acquire);
}

void setCaptureFilter(const SCaptureFilter* filter)
{
    currentCaptureFilter.store(filter != nullptr ? filter : &kPassThroughFilter, std::memory_order_release);
}

}  // namespace tessel::debugger
