#pragma once

#include <cstdint>
#include <string>

namespace zkf {

// One immediate-mode drawing command of the debug display.
struct DebugDisplayCommand {
    enum Kind : int32_t {
        KIND_TEXT = 0,
        KIND_CHARACTER = 1,
        KIND_LINE = 2,
    };

    int32_t kind = KIND_TEXT;
    // Position of a text or a character; start of a line.
    int32_t x0 = 0;
    int32_t y0 = 0;
    // End of a line, as its caller gave it (the input manager's markers pass
    // the size of a square here, not a second corner).
    int32_t x1 = 0;
    int32_t y1 = 0;
    uint32_t colour = 0xFFFFFFFFu;  // 0xAARRGGBB
    // A byte of the drawn string, 0 to 255.
    int32_t character = 0;
    std::string text;
};

// Draws the debug display's commands with whatever the application renders
// with. Render calls Begin, then Draw once per command in the order they were
// added, then End.
class DebugDisplayRenderer {
public:
    virtual ~DebugDisplayRenderer() = default;
    virtual void Begin() = 0;
    virtual void End() = 0;
    virtual void Draw(const DebugDisplayCommand& command) = 0;
};

}  // namespace zkf
