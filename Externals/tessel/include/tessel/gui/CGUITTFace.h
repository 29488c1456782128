#pragma once

#include "tessel/gui/CGUITTFontFace.h"

namespace tessel::gui {

// The name the environment's font lists use for a TrueType face.
using CGUITTFace = CGUITTFontFace;

}  // namespace tessel::gui
