#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/script/TraitsInfo.h"

namespace swfcore {

// A class's instance record: its traits (kind instance, `init` the class
// index) with the class's names, flags, interfaces and instance initialiser.
class InstanceInfo : public TraitsInfo {
public:
    static constexpr uint8_t kProtectedNamespace = 0x08;

    int32_t name = 0;
    int32_t superName = 0;
    int32_t protectedNamespace = 0;
    Array<int32_t> interfaces;
    int32_t iinit = 0;
    uint8_t flags = 0;
};

}  // namespace swfcore
