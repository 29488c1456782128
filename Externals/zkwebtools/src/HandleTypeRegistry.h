#pragma once

#include <cstdint>

#include "zkwebtools/Mutex.h"

namespace zkwebtools {

// Hands out handle type numbers 1 to 127 in order. The process's registry
// gives the connection type and the request type once per process, whatever
// core asks first, so the numbers survive later cores.
class HandleTypeRegistry {
public:
    static constexpr uint32_t kMaxTypes = 127;

    // The next number; kResultTooManyTypes (logged) beyond the limit.
    int32_t Register(uint32_t* type);

    // The process's two object types, registered on the first call.
    static int32_t RegisterObjectTypes();
    static uint32_t ConnectionType();
    static uint32_t RequestType();

private:
    uint32_t mNext = 1;
    Mutex mMutex;
};

}  // namespace zkwebtools
