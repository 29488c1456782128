#pragma once

#include <string>

#include "tessel/core/tessel_types.h"

namespace tessel::io {

// One listed entry of a PAK archive.
struct SPakFileEntry {
    // The stored name, lower-cased when the archive ignores case.
    std::string pakFileName;
    // The part after the last '/' when the archive ignores paths, else the
    // whole stored name. Entries are sorted and found by it.
    std::string lookupName;
    // The stored name up to and including its last '/', or empty.
    std::string path;
    // Where the data starts in the archive, and its length.
    s32 pos = 0;
    s32 length = 0;
};

}  // namespace tessel::io
