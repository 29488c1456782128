#pragma once

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"

namespace tessel::video {

// A fence the driver inserts into its command stream; it is signalled once the
// graphics interface has run every command before it.
class ISync : public IReferenceCounted {
public:
    // True once the interface passed the fence (or none is held); with a
    // timeout of 0 it only asks. Nanoseconds.
    virtual bool wait(u64 /*timeout*/) { return true; }
};

}  // namespace tessel::video
