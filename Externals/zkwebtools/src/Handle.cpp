/*
 * Ties one reference on an object to the life of each handle: constructors add it, Release drops
 * it, and every step looks the identifier up again. An identifier that resolves to nothing is
 * stored all the same but counts no reference.
 */
#include "zkwebtools/Handle.h"

#include "HandleTable.h"
#include "RefCounted.h"
#include "zkwebtools/Result.h"

namespace zkwebtools {

namespace {

RefCounted* ResolveIdentifier(uint32_t identifier)
{
    HandleTable* table = HandleTable::Instance();
    return table != nullptr ? table->Resolve(identifier) : nullptr;
}

void AddRefIdentifier(uint32_t identifier)
{
    if (RefCounted* object = ResolveIdentifier(identifier)) {
        object->AddRef();
    }
}

}  // namespace

Handle::Handle(uint32_t identifier) : mIdentifier(identifier)
{
    AddRefIdentifier(mIdentifier);
}

Handle::Handle(const Handle& other) : mIdentifier(other.mIdentifier)
{
    AddRefIdentifier(mIdentifier);
}

Handle& Handle::operator=(const Handle& other)
{
    // Release zeroes mIdentifier, so a self-assignment without this check would lose the
    // identifier.
    if (this != &other) {
        Release();
        mIdentifier = other.mIdentifier;
        AddRefIdentifier(mIdentifier);
    }
    return *this;
}

Handle::~Handle()
{
    Release();
}

int32_t Handle::Release()
{
    RefCounted* object = ResolveIdentifier(mIdentifier);
    // Cleared first, so a later Release or the destructor drops no second reference.
    mIdentifier = 0;
    if (object == nullptr) {
        return kResultInvalidHandle;
    }
    object->Release();
    return kResultOk;
}

bool Handle::IsValid() const
{
    return ResolveIdentifier(mIdentifier) != nullptr;
}

}  // namespace zkwebtools
