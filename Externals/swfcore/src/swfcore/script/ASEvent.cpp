#include "swfcore/script/ASEvent.h"

namespace swfcore {

void ASEvent::reset(const char* type)
{
    mType = type;
    bubbles = false;
    stoppedImmediately = false;
    phase = kTarget;
    target = nullptr;
    currentTarget = nullptr;
}

}  // namespace swfcore
