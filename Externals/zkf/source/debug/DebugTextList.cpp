/*
 * Collects formatted lines, each with its colour, flags and newline setting, and replays them into
 * a DebugDisplay as characters. The print methods share Append, and drawing leaves the list
 * unchanged, so it can be repeated.
 */
#include "zkf/debug/DebugTextList.h"

#include "zkf/core/StringUtils.h"
#include "zkf/debug/DebugDisplay.h"

namespace zkf {

void DebugTextList::Append(int flags, bool newline, const char* format, va_list args)
{
    char buffer[LINE_CAPACITY];
    FormatStringV(buffer, sizeof(buffer), format, args);
    Line& line = mLines.emplace_back();
    line.text.assign(buffer);
    // The colour is fixed when the line is added, so a later change affects only later lines.
    line.colour = mColour;
    line.flags = flags;
    line.newline = newline;
}

void DebugTextList::Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Append(0, true, format, args);
    va_end(args);
}

void DebugTextList::Printf(int flags, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Append(flags, true, format, args);
    va_end(args);
}

void DebugTextList::PrintNoNewline(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Append(0, false, format, args);
    va_end(args);
}

const DebugTextList::Line* DebugTextList::GetLine(size_t index) const
{
    if (index >= mLines.size())
        return nullptr;
    return &mLines[index];
}

int DebugTextList::Draw(int32_t x, int32_t y) const
{
    DebugDisplay* display = DebugDisplay::GetInstance();
    // The result is the line count with or without a display, so it does not tell whether anything
    // was drawn.
    if (!display)
        return static_cast<int>(mLines.size());
    return Draw(*display, x, y);
}

int DebugTextList::Draw(DebugDisplay& display, int32_t x, int32_t y) const
{
    // A line without newline is followed on the same row, after its last
    // character, rather than under it; line feeds inside a text take rows
    // of their own, so the next line never lands on top of them.
    int32_t penX = x;
    for (const Line& line : mLines) {
        display.SetColour(line.colour);
        display.DrawString(line.text.c_str(), penX, y, 0);
        // Bold is a second copy one unit to the right. DrawString is given flags of 0, so it does
        // not double the text again.
        if (line.flags & FLAG_BOLD)
            display.DrawString(line.text.c_str(), penX + 1, y, 0);

        // Counts the characters since the last line feed, where DrawString went back to penX. With
        // an advance of 8 and a height of 12, "ab\ncd" at (0, 0) without newline leaves penX at 16
        // and y at 12.
        int32_t tail = 0;
        for (char c : line.text) {
            if (c == '\n') {
                y += display.GetLineHeight();
                tail = 0;
                continue;
            }
            ++tail;
        }
        if (line.newline) {
            y += display.GetLineHeight();
            penX = x;
            continue;
        }
        penX += tail * display.GetCharAdvance();
    }
    return static_cast<int>(mLines.size());
}

}  // namespace zkf
