#include "tessel/core/StringFunctions.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "tessel/os/Printer.h"

namespace tessel::core {

namespace {

// Decodes the pattern character at `pattern` into `out` and returns the
// position after it, or null for an invalid escape.
const char* decodePatternChar(const char* pattern, char& out)
{
    if (*pattern != '\\') {
        out = *pattern;
        return pattern + 1;
    }
    switch (pattern[1]) {
    case '*':
    case '?':
    case '\\':
        out = pattern[1];
        return pattern + 2;
    case 'n':
        out = '\n';
        return pattern + 2;
    case 'r':
        out = '\r';
        return pattern + 2;
    case 't':
        out = '\t';
        return pattern + 2;
    default:
        // A '\' at the end of the pattern lands here too, so the terminator
        // is never stepped over.
        return nullptr;
    }
}

bool reportInvalidPattern(const char* pattern)
{
    os::Printer::logf(ELL_ERROR, "tessel::core::matchesPattern:: invalid pattern - \"%s\"", pattern);
    return false;
}

}  // namespace

bool matchesPattern(const char* pattern, const char* text)
{
    if (pattern[0] == '*' && pattern[1] == '\0') {
        return true;
    }

    const char* p = pattern;
    const char* t = text;

    // Up to the first '*' every pattern character must match in place.
    while (*t != '\0' && *p != '*') {
        if (*p == '?') {
            ++p;
            ++t;
            continue;
        }
        char c;
        const char* next = decodePatternChar(p, c);
        if (next == nullptr) {
            return reportInvalidPattern(pattern);
        }
        if (c != *t) {
            return false;
        }
        p = next;
        ++t;
    }

    // After a '*', a mismatch restarts the pattern after that '*' one text
    // character further on. Text is left only when p stands on a '*', so the
    // restart point is set before the first mismatch.
    const char* restartPattern = p;
    const char* restartText = t;
    while (*t != '\0') {
        if (*p == '*') {
            ++p;
            if (*p == '\0') {
                return true;
            }
            restartPattern = p;
            restartText = t + 1;
            continue;
        }
        if (*p == '?') {
            ++p;
            ++t;
            continue;
        }
        char c;
        const char* next = decodePatternChar(p, c);
        if (next != nullptr && c == *t) {
            p = next;
            ++t;
            continue;
        }
        if (next == nullptr) {
            return reportInvalidPattern(pattern);
        }
        p = restartPattern;
        t = restartText++;
    }

    while (*p == '*') {
        ++p;
    }
    return *p == '\0';
}

void makeLower(std::string& text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c + 32);
        }
    }
}

void makeLower(char* text)
{
    for (; *text != '\0'; ++text) {
        if (*text >= 'A' && *text <= 'Z') {
            *text = char(*text + 32);
        }
    }
}

std::string intToString(int32_t value)
{
    // 11 characters at most ("-2147483648"), terminator included in 17.
    char buffer[17];
    snprintf(buffer, 16, "%d", value);
    return buffer;
}

std::wstring intToWideString(int32_t value)
{
    wchar_t buffer[17];
    swprintf(buffer, 16, L"%d", value);
    buffer[16] = L'\0';
    return buffer;
}

const char* findLastChar(const char* text, int character)
{
    return strrchr(text, character);
}

char* findLastChar(char* text, int character)
{
    return strrchr(text, character);
}

}  // namespace tessel::core
