#pragma once

#include <string>

#include "tessel/core/tessel_types.h"

// Text conversions shared by the attribute classes. Numbers are written and
// read in the "C" locale whatever the process locale is: attribute text is a
// file format.
namespace tessel::io::text {

// Each wide unit keeps its low byte. Null gives the empty text.
std::string narrow(const wchar_t* text);
inline std::string narrow(const std::wstring& text)
{
    return narrow(text.c_str());
}
// Each byte, sign-extended to 16 bits. Null gives the empty text.
std::wstring widen(const char* text);
inline std::wstring widen(const std::string& text)
{
    return widen(text.c_str());
}

// Appends each byte, widened as widen does.
void appendWide(std::wstring& text, const std::string& bytes);

// printf "%d".
std::string formatInt(s32 value);
// printf "%.<significantDigits>g".
std::string formatFloat(f32 value, int significantDigits);
// The same, appended to wide text without a temporary.
void appendInt(std::wstring& text, s32 value);
void appendFloat(std::wstring& text, f32 value, int significantDigits);

// atoi: leading white space, an optional sign, decimal digits; no digits
// gives 0. Values beyond 32 bits saturate.
s32 parseInt(const char* text);
// strtol in base 10; `end` receives the first character not used (`text`
// when none was). Values beyond 32 bits saturate.
s32 parseLong(const char* text, const char** end);
// strtod rounded to float; `end` as above. Decimal forms, infinities and NaN.
f32 parseFloat(const char* text, const char** end);
inline f32 parseFloat(const char* text)
{
    const char* end = nullptr;
    return parseFloat(text, &end);
}

// Equal ignoring the case of ASCII letters only.
bool equalsIgnoreAsciiCase(const char* a, const char* b);

}  // namespace tessel::io::text
