#pragma once

#include "tessel/video/CTextureManager.h"
#include "tessel/video/TScopedFlag.h"

namespace tessel::video {

// A texture-manager creation flag changed for a scope (the game clears bit 0
// around the creation of its render targets).
using SScopedTextureManagerFlag = TScopedFlag<CTextureManager, &CTextureManager::getFlag, &CTextureManager::setFlag>;

}  // namespace tessel::video
