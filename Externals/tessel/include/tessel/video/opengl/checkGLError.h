#pragma once

#include "tessel/video/opengl/GLDispatch.h"

namespace tessel::video {

// Drains GL's error queue through `gl`, logging each error by name; true
// when there was at least one.
bool checkGLError(const gl::SDispatch& gl);

}  // namespace tessel::video
