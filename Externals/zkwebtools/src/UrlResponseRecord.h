#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

#include "zkwebtools/DataPacket.h"

namespace zkwebtools {

// Orders header names without regard to case, as HTTP compares them.
struct HeaderNameLess {
    static char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
    bool operator()(const std::string& a, const std::string& b) const
    {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) { return Lower(x) < Lower(y); });
    }
};

// A connection's last response: status, headers (a later header with an
// equal name replaces the value under the first spelling) and body.
struct UrlResponseRecord {
    int32_t status = 0;
    std::map<std::string, std::string, HeaderNameLess> headers;
    DataPacket data;
    // False when the body went to an output file or to separate packets.
    bool hasData = true;
};

}  // namespace zkwebtools
