#pragma once

#include "tessel/video/opengl/GLDispatch.h"
#include "tessel/video/opengl/SGLWindowHandles.h"

// The GL library and the window system beneath the GL driver, as plain
// functions so that the driver includes no GL or window-system header.
namespace tessel::platform {

// A table holding the GL library's OpenGL 1.1 functions; the rest null.
const video::gl::SDispatch& systemGLDispatch();
// Any other entry point by name, from the current context's GL library.
void* lookUpGLEntryPoint(const char* name);
// The handles and colour bits of the window whose context is current.
video::SGLWindowHandles currentGLWindow();

}  // namespace tessel::platform
