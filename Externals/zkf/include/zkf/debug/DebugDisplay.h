#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zkf/debug/DebugDisplayRenderer.h"

namespace zkf {

// Collects immediate-mode debug drawing (texts, characters, lines) for one
// frame and hands it to a renderer. One per process; the application clears
// it every frame. Main thread only.
class DebugDisplay {
public:
    static constexpr int32_t DEFAULT_LINE_HEIGHT = 15;
    // The framework has no font; a renderer with one sets its own advance.
    static constexpr int32_t DEFAULT_CHAR_ADVANCE = 8;
    // Flag of DrawString: draw the text twice, one unit apart.
    static constexpr int FLAG_BOLD = 1;

    // The first display becomes the process-wide one; a second is reported
    // and stays a private instance.
    DebugDisplay();
    ~DebugDisplay();

    DebugDisplay(const DebugDisplay&) = delete;
    DebugDisplay& operator=(const DebugDisplay&) = delete;

    // Null when no display exists.
    static DebugDisplay* GetInstance();

    // Keeps the command records and their text storage for the next frame,
    // so a steady frame allocates nothing.
    void Clear();

    void SetColour(uint32_t colour) { mColour = colour; }
    uint32_t GetColour() const { return mColour; }
    void SetLineHeight(int32_t height) { mLineHeight = height; }
    int32_t GetLineHeight() const { return mLineHeight; }
    void SetCharAdvance(int32_t advance) { mCharAdvance = advance; }
    int32_t GetCharAdvance() const { return mCharAdvance; }
    // Not owned; null draws nothing.
    void SetRenderer(DebugDisplayRenderer* renderer) { mRenderer = renderer; }
    DebugDisplayRenderer* GetRenderer() const { return mRenderer; }

    void AddText(const char* text, int32_t x, int32_t y);
    void AddChar(int32_t character, int32_t x, int32_t y);
    // The four values are stored in the order given.
    void AddLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

    // One character command per byte; a line feed returns to `x` one line
    // height down, every other byte advances by the character advance.
    void DrawString(const char* text, int32_t x, int32_t y);
    // With FLAG_BOLD the text is drawn at x + 1 first, then at x.
    void DrawString(const char* text, int32_t x, int32_t y, int flags);

    // Begin, Draw per command, End; nothing without commands or renderer.
    // The commands stay until Clear.
    void Render();

    size_t GetCommandCount() const { return mCommandCount; }
    // Null past the end.
    const DebugDisplayCommand* GetCommand(size_t index) const;

    // Matches the input manager's marker drawer; `display` is the
    // DebugDisplay. Adds the marker's square as a line command in its colour.
    static void DrawMarker(uint32_t colour, int x, int y, int width, int height, void* display);

private:
    DebugDisplayCommand& Append(int32_t kind, int32_t x, int32_t y);

    // Records past mCommandCount are spare ones from earlier frames.
    std::vector<DebugDisplayCommand> mCommands;
    size_t mCommandCount = 0;
    DebugDisplayRenderer* mRenderer = nullptr;
    uint32_t mColour = 0xFFFFFFFFu;
    int32_t mLineHeight = DEFAULT_LINE_HEIGHT;
    int32_t mCharAdvance = DEFAULT_CHAR_ADVANCE;
};

}  // namespace zkf
