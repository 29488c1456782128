#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::gui {

// The built-in font's bitmap file, compiled in from the image tools/guifont
// writes at build time.
extern const u8 kBuiltInFontImage[];
extern const u32 kBuiltInFontImageSize;

}  // namespace tessel::gui
