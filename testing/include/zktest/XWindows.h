#pragma once

#include "zkf/app/Platform.h"

namespace zktest {

// What the window tests ask of the X server directly, beside the framework.

// Makes Xlib safe for threads; call before the first window opens, as the
// framework's own start-up does.
void PrepareXlibForThreads();

// Where the window's top-left corner is on the screen, in the X server's
// own words; false when the handles name no window.
bool WindowScreenPosition(const zkf::NativeHandles& handles, int& x, int& y);

// The size of the window's drawing area as the X server has it
// (XGetGeometry); false when the handles name no window.
bool WindowClientSize(const zkf::NativeHandles& handles, int& width, int& height);

}  // namespace zktest
