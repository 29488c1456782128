#pragma once

#include "tessel/video/IVideoDriver.h"
#include "tessel/video/TScopedFlag.h"

namespace tessel::video {

// A driver option changed for a scope, through IVideoDriver::setOption both
// ways, so that the driver's own rules (supported options, flushing the
// pending batch) apply to the restore as well.
using SScopedDriverOption = TScopedFlag<IVideoDriver, &IVideoDriver::getOption, &IVideoDriver::setOption>;

}  // namespace tessel::video
