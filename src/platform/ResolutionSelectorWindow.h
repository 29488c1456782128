#pragma once

#include <cstdint>
#include <string>

namespace GamePlatform {

// A button of the selector window.
struct SelectorButton {
    int32_t id;
    const char* label;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// What the tester did: closed the window (id -1), pressed a button (its
// id), or confirmed the typed fields (the confirm id).
struct SelectorAnswer {
    int32_t id = -1;
    std::string typedWidth;
    std::string typedHeight;
};

// Shows the window with `buttons`, the two typed fields and the confirm
// button of `confirmId`, until a button is pressed, Enter is typed or the
// window is closed. Answers "closed" at once when no window can be opened.
SelectorAnswer RunResolutionSelectorWindow(const SelectorButton* buttons, int buttonCount, int32_t confirmId);

}  // namespace GamePlatform
