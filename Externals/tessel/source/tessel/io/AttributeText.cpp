/*
 * Converts between numbers, narrow text and wide text for attribute files, without consulting the
 * process locale. Formatting writes digits into a stack buffer with to_chars, then either returns
 * them or widens them onto the end of a caller's string. Parsing skips white space and reads as
 * far as the number goes; a failed parse gives 0 and leaves `end` at the start of the text, which
 * is how a caller tells it from a real zero.
 */
#include "AttributeText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "tessel/core/toWideString.h"

namespace tessel::io::text {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Other bytes, including those above 127, pass unchanged.
char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string narrow(const wchar_t* text)
{
    std::string result;
    if (!text) {
        return result;
    }
    for (; *text; ++text) {
        // For example, 0x20AC keeps only 0xAC. The sign extension done by appendWide is undone
        // exactly, as the low byte is the original one.
        result.push_back(static_cast<char>(static_cast<u32>(*text) & 0xFFu));
    }
    return result;
}

std::wstring widen(const char* text)
{
    return core::toWideString(text);
}

void appendWide(std::wstring& text, const std::string& bytes)
{
    const std::size_t start = text.size();
    text.resize(start + bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The casts fix the result whether plain char is signed or not: byte 0xE9 becomes 0xFFE9.
        // The length comes from the string's size, so zero bytes inside it are kept.
        text[start + i] = static_cast<wchar_t>(static_cast<u16>(static_cast<s16>(static_cast<s8>(bytes[i]))));
    }
}

namespace {

// Number texts are ASCII, so widening is a plain copy.
void appendAscii(std::wstring& text, const char* first, const char* last)
{
    const std::size_t start = text.size();
    text.resize(start + static_cast<std::size_t>(last - first));
    for (wchar_t* out = text.data() + start; first != last; ++first, ++out) {
        *out = static_cast<wchar_t>(*first);
    }
}

}  // namespace

void appendInt(std::wstring& text, s32 value)
{
    // The longest value, -2147483648, takes 11 characters. to_chars writes no terminator, so the
    // returned pointer marks the end.
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    appendAscii(text, buffer, result.ptr);
}

// The digit count must leave the text within the 64-byte buffer; 9 digits need at most 15
// characters.
void appendFloat(std::wstring& text, f32 value, int significantDigits)
{
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, significantDigits);
    appendAscii(text, buffer, result.ptr);
}

std::string formatInt(s32 value)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

std::string formatFloat(f32 value, int significantDigits)
{
    // to_chars formats as printf does in the "C" locale.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, significantDigits);
    // Trailing zeros are dropped and large values switch to an exponent: with 6 digits, 0.5 gives
    // "0.5" and 1234567 gives "1.23457e+06".
    return std::string(buffer, result.ptr);
}

// For "  -12px" the result is -12 and `end` is at the 'p'. A sign without digits counts as no
// number, so `end` goes back to the start of the text.
s32 parseLong(const char* text, const char** end)
{
    *end = text;
    if (!text) {
        return 0;
    }
    const char* p = text;
    while (isSpace(*p)) {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (!isDigit(*p)) {
        return 0;
    }
    s64 value = 0;
    for (; isDigit(*p); ++p) {
        // Once past 2^32 the value is certain to saturate, so further digits are consumed but not
        // added. This keeps the 64-bit value from overflowing, while `end` still passes the whole
        // number.
        if (value <= s64{1} << 32) {
            value = value * 10 + (*p - '0');
        }
    }
    *end = p;
    // The sign is applied before the limits, because the negative range reaches one further than
    // the positive.
    if (negative) {
        value = -value;
    }
    if (value > std::numeric_limits<s32>::max()) {
        return std::numeric_limits<s32>::max();
    }
    if (value < std::numeric_limits<s32>::min()) {
        return std::numeric_limits<s32>::min();
    }
    return static_cast<s32>(value);
}

// Text after the number is ignored: "12abc" gives 12, and "abc" gives 0 just as "0" does.
s32 parseInt(const char* text)
{
    const char* end = nullptr;
    return parseLong(text, &end);
}

f32 parseFloat(const char* text, const char** end)
{
    *end = text;
    if (!text) {
        return 0.0f;
    }
    const char* p = text;
    while (isSpace(*p)) {
        ++p;
    }
    // from_chars takes a minus sign but no plus sign.
    const bool plus = *p == '+';
    // Without this check, "+-5" would be read as -5 once the plus sign is skipped.
    if (plus && p[1] == '-') {
        return 0.0f;
    }
    const char* start = plus ? p + 1 : p;
    const char* last = start + std::strlen(start);
    double value = 0.0;
    const auto result = std::from_chars(start, last, value, std::chars_format::general);
    // Nothing was converted, so `end` stays at the start of the text, before any white space
    // skipped.
    if (result.ptr == start) {
        return 0.0f;
    }
    *end = result.ptr;
    // from_chars leaves `value` untouched in this case, so the answer has to come from the text.
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow and underflow answer as strtod does.
        const bool negative = *start == '-';
        bool tiny = false;
        for (const char* q = start; q != result.ptr; ++q) {
            if (*q == 'e' || *q == 'E') {
                tiny = q[1] == '-';
                break;
            }
        }
        if (tiny) {
            return negative ? -0.0f : 0.0f;
        }
        return negative ? -std::numeric_limits<f32>::infinity() : std::numeric_limits<f32>::infinity();
    }
    return static_cast<f32>(value);
}

// Two null pointers are equal, but null does not equal the empty text.
bool equalsIgnoreAsciiCase(const char* a, const char* b)
{
    if (!a || !b) {
        return a == b;
    }
    for (; *a && *b; ++a, ++b) {
        if (lowerAscii(*a) != lowerAscii(*b)) {
            return false;
        }
    }
    // At least one text has ended here, so this is true only if both have: "Left" equals "LEFT"
    // but not "LEFTX".
    return *a == *b;
}

}  // namespace tessel::io::text
