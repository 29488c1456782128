#pragma once

#include "tessel/IReferenceCounted.h"

namespace tessel::video {

// A fence the driver inserts into its command stream; it is signalled once the
// graphics interface has run every command before it.
class ISync : public IReferenceCounted {};

}  // namespace tessel::video
