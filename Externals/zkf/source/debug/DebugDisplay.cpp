/*
 * Records text, character and line commands with a position and the current colour, and Render
 * plays them to a renderer in the order they were added. Rendering does not consume them: they are
 * drawn again until Clear, which resets only the count so that records and their string storage
 * are reused. The first instance built serves as the global one.
 */
#include "zkf/debug/DebugDisplay.h"

#include "zkf/core/Assert.h"

namespace zkf {

namespace {

DebugDisplay* sDebugDisplay = nullptr;

constexpr size_t kReservedCommands = 64;

}  // namespace

DebugDisplay::DebugDisplay()
{
    ZKF_ASSERT(sDebugDisplay == 0);
    // A second instance does not replace the first, and the destructor clears the pointer only for
    // the instance it names.
    if (!sDebugDisplay)
        sDebugDisplay = this;
    mCommands.reserve(kReservedCommands);
}

DebugDisplay::~DebugDisplay()
{
    if (sDebugDisplay == this)
        sDebugDisplay = nullptr;
}

DebugDisplay* DebugDisplay::GetInstance()
{
    return sDebugDisplay;
}

void DebugDisplay::Clear()
{
    mCommandCount = 0;
}

// The vector grows only when all its records are in use: after five commands and a Clear, the next
// one reuses record 0. Old contents remain there, so each field is reset. The returned reference
// holds until the next Append, which may move the records.
DebugDisplayCommand& DebugDisplay::Append(int32_t kind, int32_t x, int32_t y)
{
    if (mCommandCount == mCommands.size())
        mCommands.emplace_back();
    DebugDisplayCommand& command = mCommands[mCommandCount++];
    command.kind = kind;
    command.x0 = x;
    command.y0 = y;
    command.x1 = 0;
    command.y1 = 0;
    command.colour = mColour;
    command.character = 0;
    // clear() keeps the capacity for the next text.
    command.text.clear();
    return command;
}

void DebugDisplay::AddText(const char* text, int32_t x, int32_t y)
{
    ZKF_ASSERT(text != 0);
    if (!text)
        return;
    Append(DebugDisplayCommand::KIND_TEXT, x, y).text.assign(text);
}

void DebugDisplay::AddChar(int32_t character, int32_t x, int32_t y)
{
    Append(DebugDisplayCommand::KIND_CHARACTER, x, y).character = character;
}

void DebugDisplay::AddLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    DebugDisplayCommand& command = Append(DebugDisplayCommand::KIND_LINE, x0, y0);
    command.x1 = x1;
    command.y1 = y1;
}

void DebugDisplay::DrawString(const char* text, int32_t x, int32_t y)
{
    ZKF_ASSERT(text != 0);
    if (!text)
        return;
    int32_t penX = x;
    for (const char* c = text; *c; ++c) {
        // With an advance of 8 and a line height of 12, "A\nB" at (10, 20) puts A at (10, 20) and
        // B at (10, 32).
        if (*c == '\n') {
            penX = x;
            y += mLineHeight;
            continue;
        }
        // Through unsigned char, so that byte 0xE9 gives 233 and not -23 where char is signed.
        AddChar(static_cast<unsigned char>(*c), penX, y);
        penX += mCharAdvance;
    }
}

void DebugDisplay::DrawString(const char* text, int32_t x, int32_t y, int flags)
{
    if (flags & FLAG_BOLD)
        DrawString(text, x + 1, y);
    DrawString(text, x, y);
}

void DebugDisplay::Render()
{
    if (mCommandCount == 0 || !mRenderer)
        return;
    mRenderer->Begin();
    // By index: a renderer that adds commands while drawing may move the
    // records; what it adds waits for the next Render.
    const size_t count = mCommandCount;
    for (size_t i = 0; i < count; ++i)
        mRenderer->Draw(mCommands[i]);
    mRenderer->End();
}

const DebugDisplayCommand* DebugDisplay::GetCommand(size_t index) const
{
    // Checked against the count, not the vector's size, so that records left over from before a
    // Clear stay hidden.
    if (index >= mCommandCount)
        return nullptr;
    return &mCommands[index];
}

void DebugDisplay::DrawMarker(uint32_t colour, int x, int y, int width, int height, void* display)
{
    DebugDisplay* self = static_cast<DebugDisplay*>(display);
    if (!self)
        return;
    self->SetColour(colour);
    self->AddLine(x, y, width, height);
}

}  // namespace zkf
