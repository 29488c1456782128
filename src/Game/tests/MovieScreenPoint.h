#pragma once

#include <cstdint>

#include "swfcore/display/RootMovie.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/swf/MovieDefImpl.h"

namespace moviescreenpoint {

// The screen point where a movie shows its stage point (x, y): the UI host
// stretches each movie's stage over its viewport, the screen.
inline void StageToScreen(swfcore::RenderFX* movie, float& x, float& y)
{
    swfcore::RootMovie* root = movie != nullptr ? movie->getRoot() : nullptr;
    if (root == nullptr || root->getDefinition() == nullptr) {
        return;
    }
    int32_t viewport[4] = {};
    root->getViewport(viewport);
    x = float(viewport[0]) + x * float(viewport[2]) / root->getDefinition()->getWidthPixels();
    y = float(viewport[1]) + y * float(viewport[3]) / root->getDefinition()->getHeightPixels();
}

}  // namespace moviescreenpoint
