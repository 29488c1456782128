#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AbcModel.h"

namespace abcasm {

// Reads a block in the standard layout back into a model (the converter to
// the optimized layout starts here). Every count and length is checked
// against the bytes left; a block that does not fit gives false and a message.
class AbcDecoder {
public:
    static bool decode(const std::vector<uint8_t>& bytes, AbcFile& file, std::string& error);
};

}  // namespace abcasm
