#pragma once

#include "swfcore/core/StrongRef.h"

namespace swfcore {

class ASObject;
class MovieDefinition;

// The labels of a definition's timeline as a script array of frame labels
// (ASFrameLabel), by ascending frame (labels of one frame in no set order).
// The array and its labels stay off the Player's heap list: the definition
// that keeps the array is outside the collector's view, and they hold
// nothing the collector would have to find. Null without a Player.
StrongRef<ASObject> buildFrameLabelArray(MovieDefinition& definition);

}  // namespace swfcore
