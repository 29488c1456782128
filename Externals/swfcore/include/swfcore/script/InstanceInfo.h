#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/core/Hash.h"
#include "swfcore/core/HashFunctions.h"
#include "swfcore/script/ASValue.h"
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
    // Built when the class's slots are laid out: one index per method name
    // (inherited ones included), and one value per index shared by every
    // instance: a function, or a getter and setter pair for accessors.
    int32_t methodCount = 0;
    Hash<int32_t, int32_t, IntegerHash, IntegerEqual> methodNames;
    Array<ASValue> methods;

    // The method index of a name id, or -1.
    int32_t findMethodIndex(int32_t nameId) const
    {
        const int32_t entry = methodNames.find(nameId);
        return entry >= 0 ? methodNames.entryAt(entry).value : -1;
    }
};

}  // namespace swfcore
