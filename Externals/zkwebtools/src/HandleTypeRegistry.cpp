/*
 * Numbers handle types from a counter under a lock and keeps the two object types in process-wide
 * atomics. RegisterObjectTypes has to succeed before the two getters return anything but 0.
 */
#include "HandleTypeRegistry.h"

#include <atomic>

#include "zkwebtools/LockScope.h"
#include "zkwebtools/Log.h"
#include "zkwebtools/Result.h"

namespace zkwebtools {

namespace {

std::atomic<uint32_t> gConnectionType{0};
std::atomic<uint32_t> gRequestType{0};

HandleTypeRegistry& ProcessRegistry()
{
    static HandleTypeRegistry* const registry = new HandleTypeRegistry();
    return *registry;
}

}  // namespace

int32_t HandleTypeRegistry::Register(uint32_t* type)
{
    LockScope lock(&mMutex);
    if (mNext > kMaxTypes) {
        Log(kLogMajor, "Too many type registered (max = %d)", static_cast<int>(kMaxTypes));
        return kResultTooManyTypes;
    }
    *type = mNext++;
    return kResultOk;
}

int32_t HandleTypeRegistry::RegisterObjectTypes()
{
    // Held over the whole loop, so two first callers can't both register the same slot.
    static Mutex once;
    LockScope lock(&once);
    for (std::atomic<uint32_t>* slot : {&gConnectionType, &gRequestType}) {
        // After a failure halfway, a new call keeps the number already given. In order, the
        // connection type gets 1 and the request type 2.
        if (slot->load() != 0) {
            continue;
        }
        uint32_t type = 0;
        const int32_t result = ProcessRegistry().Register(&type);
        if (result != kResultOk) {
            return result;
        }
        slot->store(type);
    }
    return kResultOk;
}

uint32_t HandleTypeRegistry::ConnectionType()
{
    return gConnectionType.load();
}

uint32_t HandleTypeRegistry::RequestType()
{
    return gRequestType.load();
}

}  // namespace zkwebtools
