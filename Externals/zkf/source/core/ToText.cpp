#include "zkf/core/StringUtils.h"

#include <locale>
#include <sstream>

namespace zkf {

namespace {

// Default stream formatting (decimal integers, six significant digits),
// always in the "C" locale whatever the process has chosen.
template <typename T>
int StreamText(const T& value, std::string& out)
{
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream << value;
    out = stream.str();
    return 0;
}

int QuotedText(const char* s, size_t length, std::string& out)
{
    out.clear();
    out.reserve(length + 2);
    out += '"';
    out.append(s, length);
    out += '"';
    return 0;
}

}  // namespace

// The instances the report writers use, generated from one list.
#define ZKF_TO_TEXT_STREAMED(X) X(int32_t) X(uint32_t) X(int64_t) X(uint64_t) X(double)

#define ZKF_TO_TEXT_DEFINE(type)                          \
    template <>                                           \
    int ToText<type>(const type& value, std::string& out) \
    {                                                     \
        return StreamText(value, out);                    \
    }
ZKF_TO_TEXT_STREAMED(ZKF_TO_TEXT_DEFINE)
#undef ZKF_TO_TEXT_DEFINE
#undef ZKF_TO_TEXT_STREAMED

template <>
int ToText<float>(const float& value, std::string& out)
{
    return StreamText(double(value), out);
}

template <>
int ToText<bool>(const bool& value, std::string& out)
{
    out = value ? "true" : "false";
    return 0;
}

template <>
int ToText<std::string>(const std::string& value, std::string& out)
{
    return QuotedText(value.data(), value.size(), out);
}

template <>
int ToText<const char*>(const char* const& value, std::string& out)
{
    // A missing string reads as an empty one.
    return value != nullptr ? QuotedText(value, Strlen(value), out) : QuotedText("", 0, out);
}

template <>
int ToText<char*>(char* const& value, std::string& out)
{
    return ToText<const char*>(value, out);
}

}  // namespace zkf
