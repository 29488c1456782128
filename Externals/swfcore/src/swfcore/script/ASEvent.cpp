#include "swfcore/script/ASEvent.h"

namespace swfcore {

void ASEvent::reset(const char* type)
{
    mType = type;
    bubbles = false;
    stoppedImmediately = false;
    phase = 1;
}

}  // namespace swfcore
