#include "zktest/XWindows.h"

#include <cstdint>

#include <X11/Xlib.h>

namespace zktest {

void PrepareXlibForThreads()
{
    XInitThreads();
}

bool WindowScreenPosition(const zkf::NativeHandles& handles, int& x, int& y)
{
    auto* display = static_cast<Display*>(handles.display);
    if (!display) {
        return false;
    }
    const auto window = static_cast<Window>(reinterpret_cast<uintptr_t>(handles.window));
    Window child = 0;
    return XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
}

}  // namespace zktest
