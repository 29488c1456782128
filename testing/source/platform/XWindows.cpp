/*
 * Asks the X server where a window lies and how large it is, given the framework's native handles.
 * The outputs count only when the answer is true; a null display gives false at once.
 */
#include "zktest/XWindows.h"

#include <cstdint>

#include <X11/Xlib.h>

namespace zktest {

void PrepareXlibForThreads()
{
    // Has to run before any other Xlib call in the process, or the library's locking is not set
    // up.
    XInitThreads();
}

bool WindowScreenPosition(const zkf::NativeHandles& handles, int& x, int& y)
{
    auto* display = static_cast<Display*>(handles.display);
    if (!display) {
        return false;
    }
    // An X window is a number, not an address; the handle only carries it in a pointer.
    const auto window = static_cast<Window>(reinterpret_cast<uintptr_t>(handles.window));
    Window child = 0;
    // Translates the window's own origin to the root window, which gives its place on the screen
    // however deeply it is nested.
    return XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
}

bool WindowClientSize(const zkf::NativeHandles& handles, int& width, int& height)
{
    auto* display = static_cast<Display*>(handles.display);
    if (!display) {
        return false;
    }
    const auto window = static_cast<Window>(reinterpret_cast<uintptr_t>(handles.window));
    Window root = 0;
    int x = 0;
    int y = 0;
    unsigned int w = 0;
    unsigned int h = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    // The position answered here is relative to the parent and is dropped; the size leaves out the
    // border.
    if (!XGetGeometry(display, window, &root, &x, &y, &w, &h, &border, &depth)) {
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

}  // namespace zktest
