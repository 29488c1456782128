#pragma once

namespace tessel::io {

// Encoding of XML text. ASCII, UTF-8 and the little-endian forms count as
// little-endian when byte orders are compared; the other two as big-endian.
enum ETextFormat {
    ETF_ASCII = 0,
    ETF_UTF8 = 1,
    ETF_UTF16_BE = 2,
    ETF_UTF16_LE = 3,
    ETF_UTF32_BE = 4,
    ETF_UTF32_LE = 5,
};

}  // namespace tessel::io
