#pragma once

#include <cstddef>

namespace zkf {

// Walks whitespace-separated words of a text buffer without copying.
class WordReader {
public:
    WordReader(const char* text, size_t length) : mText(text), mEnd(text + length) {}

    // The next word; false at the end of the text.
    bool Next(const char** word, size_t* length)
    {
        while (mText < mEnd && IsSpace(*mText)) {
            ++mText;
        }
        if (mText == mEnd) {
            return false;
        }
        const char* start = mText;
        while (mText < mEnd && !IsSpace(*mText)) {
            ++mText;
        }
        *word = start;
        *length = static_cast<size_t>(mText - start);
        return true;
    }

private:
    // NUL counts as a separator so that a stray zero byte cannot glue words.
    static bool IsSpace(char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '\0';
    }

    const char* mText;
    const char* mEnd;
};

}  // namespace zkf
