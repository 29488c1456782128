/*
 * Percent-encodes text byte by byte with uppercase hex digits and appends to the output without
 * clearing it. A space becomes "%20", and each byte of a multi-byte character gets its own escape.
 */
#include "zkwebtools/Hex.h"

namespace zkwebtools {

void ByteToHex(uint8_t byte, char out[2])
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out[0] = kDigits[byte >> 4];
    out[1] = kDigits[byte & 15];
}

bool UrlEncode(const std::string& in, std::string& out)
{
    out.reserve(out.size() + in.size());
    for (const char c : in) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(c);
        } else {
            char hex[2];
            ByteToHex(static_cast<uint8_t>(c), hex);
            out.push_back('%');
            out.append(hex, 2);
        }
    }
    return true;
}

bool UrlEncodePathSegment(const std::string& in, std::string& out)
{
    // The dot is unreserved, so UrlEncode would leave these two names unchanged; ".." becomes
    // "%2E%2E" here.
    if (in == "." || in == "..") {
        for (size_t i = 0; i < in.size(); ++i) {
            out += "%2E";
        }
        return true;
    }
    return UrlEncode(in, out);
}

}  // namespace zkwebtools
