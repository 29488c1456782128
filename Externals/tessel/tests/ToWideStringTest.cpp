/*
 * Checks that toWideString gives an empty string for null and for empty input, and widens each
 * byte with its sign to 16 bits: 0x7F stays 0x7F, while 0x80 becomes 0xFF80, also where wchar_t is
 * wider than that.
 */
#include <gtest/gtest.h>

#include "tessel/core/toWideString.h"

namespace tessel::core {
namespace {

TEST(ToWideString, WidensEachByteAsSigned)
{
    EXPECT_EQ(toWideString(nullptr), L"");
    EXPECT_EQ(toWideString(""), L"");
    EXPECT_EQ(toWideString("Tessel 1.0"), L"Tessel 1.0");
    const std::wstring high = toWideString("\x7f\x80\xe9\xff");
    ASSERT_EQ(high.size(), 4u);
    EXPECT_EQ(static_cast<unsigned>(high[0]), 0x7Fu);
    EXPECT_EQ(static_cast<unsigned>(high[1]), 0xFF80u);
    EXPECT_EQ(static_cast<unsigned>(high[2]), 0xFFE9u);
    EXPECT_EQ(static_cast<unsigned>(high[3]), 0xFFFFu);
}

}  // namespace
}  // namespace tessel::core
