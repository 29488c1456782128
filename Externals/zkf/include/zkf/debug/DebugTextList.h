#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zkf {

class DebugDisplay;

// Lines of formatted debug text, drawn onto a debug display. Main thread only.
class DebugTextList {
public:
    // A formatted line keeps at most this many bytes, terminator included.
    static constexpr size_t LINE_CAPACITY = 256;
    static constexpr int FLAG_BOLD = 1;

    struct Line {
        std::string text;
        uint32_t colour = 0xFFFFFFFFu;
        int32_t flags = 0;
        bool newline = true;
    };

    DebugTextList() = default;

    // Format with the framework's formatter; texts past LINE_CAPACITY - 1
    // bytes are cut. The first two end the line, the third does not.
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Printf(int flags, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void PrintNoNewline(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The colour of lines added from now on (0xAARRGGBB).
    void SetColour(uint32_t colour) { mColour = colour; }
    uint32_t GetColour() const { return mColour; }
    void Clear() { mLines.clear(); }

    size_t GetLineCount() const { return mLines.size(); }
    // Null past the end.
    const Line* GetLine(size_t index) const;

    // Draws every line onto the process-wide display, starting at (x, y), in
    // the line's colour (bold: again one unit to the right). A line that ends
    // the line moves down by the display's line height; one that does not is
    // continued after its last character. Returns the number of lines;
    // nothing is drawn when no display exists.
    int Draw(int32_t x, int32_t y) const;
    int Draw(DebugDisplay& display, int32_t x, int32_t y) const;

private:
    void Append(int flags, bool newline, const char* format, va_list args) __attribute__((format(printf, 4, 0)));

    std::vector<Line> mLines;
    uint32_t mColour = 0xFFFFFFFFu;
};

}  // namespace zkf
