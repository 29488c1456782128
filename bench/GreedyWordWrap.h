// A plain greedy word wrapper's one step, the peer of the GUI's word-wrapped
// static texts and edit boxes: from `pos`, words and the spaces after them
// go on the line while they fit in `available` pixels, each word measured
// with `font`; a word wider than the line has a line of its own. Returns
// where the next line begins. `word` is the caller's buffer, so that the
// words measured need no allocation of their own.
#pragma once

#include <string>

#include "tessel/gui/IGUIFont.h"

namespace zkbench {

inline int greedyLineEnd(tessel::gui::IGUIFont& font, const std::wstring& text, int pos, int available, int spaceWidth,
                         std::wstring& word)
{
    const int size = static_cast<int>(text.size());
    int width = 0;
    bool placed = false;
    while (pos < size) {
        int end = pos;
        while (end < size && text[static_cast<size_t>(end)] != L' ') {
            ++end;
        }
        word.assign(text, static_cast<size_t>(pos), static_cast<size_t>(end - pos));
        const int wordWidth = font.getDimension(word.c_str()).Width;
        if (placed && width + wordWidth > available) {
            break;
        }
        int spaces = end;
        while (spaces < size && text[static_cast<size_t>(spaces)] == L' ') {
            ++spaces;
        }
        width += wordWidth + (spaces - end) * spaceWidth;
        placed = true;
        pos = spaces;
    }
    return pos;
}

}  // namespace zkbench
