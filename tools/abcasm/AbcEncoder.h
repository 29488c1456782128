#pragma once

#include <cstdint>
#include <vector>

#include "AbcModel.h"

namespace abcasm {

// Writes a block in the standard layout or in the optimized one, where the
// method infos follow the scripts, metadata records are left out and every
// method info and body carries its byte length so that a reader can pass
// over the ones it does not need.
class AbcEncoder {
public:
    struct Options {
        bool optimized = false;
        // Added to every length of the optimized layout (hostile fixtures).
        int32_t lengthSkew = 0;
    };

    static std::vector<uint8_t> encode(const AbcFile& file, const Options& options);
};

}  // namespace abcasm
