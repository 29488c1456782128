#include "zkwebtools/ValidatedFields.h"

#include <charconv>

namespace zkwebtools {

bool PositiveCheck::operator()(double value) const
{
    // Truncated toward zero the value is above zero exactly when it is at
    // least 1; comparing as a real keeps huge values (which no 32-bit
    // integer holds) positive and leaves NaN out.
    return value >= 1.0;
}

std::string FieldText(const std::string& value)
{
    return value;
}

std::string FieldText(int32_t value)
{
    return std::to_string(value);
}

std::string FieldText(double value)
{
    char text[400];
    const auto [end, error] = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, 2);
    return error == std::errc() ? std::string(text, end) : std::string();
}

}  // namespace zkwebtools
