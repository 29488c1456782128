#pragma once

#include "swfcore/core/String.h"

namespace swfcore {

// A device font a movie asks for: its face name and style, handed to the
// host to find the font's file.
struct FontDescription {
    String name;
    bool bold = false;
    bool italic = false;
};

}  // namespace swfcore
