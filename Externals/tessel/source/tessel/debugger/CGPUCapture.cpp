#include "tessel/debugger/CGPUCapture.h"

namespace tessel::debugger {

namespace {

// Built with the other statics, before main.
CGPUCapture gGPUCapture;

}  // namespace

CGPUCapture& CGPUCapture::getInstance()
{
    return gGPUCapture;
}

}  // namespace tessel::debugger
