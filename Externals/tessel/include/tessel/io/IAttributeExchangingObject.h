#pragma once

#include "tessel/IReferenceCounted.h"

namespace tessel::io {

class IAttributes;
struct SAttributeReadWriteOptions;

// An engine object that writes its state into the container's current group
// (opening a named group for each nested part and closing it again) and reads
// it back by name.
class IAttributeExchangingObject : public virtual IReferenceCounted {
public:
    virtual void serializeAttributes(IAttributes* out, SAttributeReadWriteOptions* options = nullptr) const = 0;
    virtual void deserializeAttributes(IAttributes* in, SAttributeReadWriteOptions* options = nullptr) = 0;
};

}  // namespace tessel::io
