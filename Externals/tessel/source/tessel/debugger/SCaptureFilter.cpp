#include "tessel/debugger/SCaptureFilter.h"

#include <atomic>

#include "tessel/video/SRenderState.h"

namespace tessel::debugger {

namespace {

const SCaptureFilter kPassThroughFilter{};
// Set by the tool's thread, read by the drawing thread.
std::atomic<const SCaptureFilter*> currentCaptureFilter{&kPassThroughFilter};

}  // namespace

const SCaptureFilter& getCaptureFilter()
{
    return *currentCaptureFilter.load(std::memory_order_acquire);
}

const SCaptureFilter& getPassThroughFilter()
{
    return kPassThroughFilter;
}

void setCaptureFilter(const SCaptureFilter* filter)
{
    currentCaptureFilter.store(filter != nullptr ? filter : &kPassThroughFilter, std::memory_order_release);
}

void selectDrawFilter(SCaptureFilter& current)
{
    if (current.hold == 0) {
        const uint32_t counter = static_cast<uint32_t>(current.drawCounter);
        const bool outside = counter < current.firstDraw || counter > current.lastDraw ||
                             (current.nameFilter != 0 && current.nesting <= 0);
        currentCaptureFilter.store(outside ? &kPassThroughFilter : &current, std::memory_order_release);
    }
    ++current.drawCounter;
}

void enterNamedScope(SCaptureFilter& current, const std::string* name)
{
    if (current.nesting < 0) {
        current.nesting = current.names.count(name) != 0 ? 0 : -1000000;
    }
}

void overrideRenderState(int32_t mode, video::SRenderState& state)
{
    if (!isOverrideMode(mode)) {
        return;
    }
    if (mode == 4) {
        state.setPolygonModeFront(video::EPM_LINE);
        state.setPolygonModeBack(video::EPM_LINE);
    }
    state.setBlendEquation(video::EBE_ADD);
    state.setBlendFactors(mode == 1 ? video::EBF_ONE : video::EBF_ZERO, video::EBF_CONSTANT_COLOR);
    // SColor takes alpha first: a pass that does not blend keeps what lies
    // below it in mode 3, every other draw scales red by 204 / 255 and
    // clears green and blue.
    state.BlendColor =
        mode == 3 && !state.getBlendEnable() ? video::SColor(0, 255, 255, 255) : video::SColor(0, 204, 0, 0);
    state.setBlendEnable(true);
}

}  // namespace tessel::debugger
