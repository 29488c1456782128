// The UTF-8 and UTF-16 conversions of the menu texts. Every source and
// destination is a heap block of exactly the size the text needs, so that a
// read or write past the terminator is caught by the address sanitizer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Game/Flash/TextEncoding.h"

namespace textencodingtest {

// A heap copy of the bytes and their terminator, nothing more.
std::unique_ptr<char[]> ExactBytes(const std::string& bytes)
{
    auto copy = std::make_unique<char[]>(bytes.size() + 1);
    std::memcpy(copy.get(), bytes.c_str(), bytes.size() + 1);
    return copy;
}

// A heap copy of the units and a zero unit, nothing more.
std::unique_ptr<uint16_t[]> ExactUnits(const std::u16string& units)
{
    auto copy = std::make_unique<uint16_t[]>(units.size() + 1);
    for (size_t i = 0; i < units.size(); ++i) {
        copy[i] = units[i];
    }
    copy[units.size()] = 0;
    return copy;
}

std::u16string Decode(const std::string& bytes)
{
    const std::unique_ptr<char[]> source = ExactBytes(bytes);
    // One unit per byte plus one: the room the callers give.
    auto destination = std::make_unique<uint16_t[]>(bytes.size() + 1);
    const size_t length = Utf8ToUtf16(destination.get(), source.get());
    EXPECT_EQ(destination[length], 0u);
    return std::u16string(destination.get(), destination.get() + length);
}

std::string Encode(const std::u16string& units)
{
    const std::unique_ptr<uint16_t[]> source = ExactUnits(units);
    // Three bytes per unit plus one.
    auto destination = std::make_unique<char[]>(3 * units.size() + 1);
    const size_t length = Utf16ToUtf8(destination.get(), source.get());
    EXPECT_EQ(destination[length], 0);
    return std::string(destination.get(), length);
}

struct Pair {
    const char* what;
    std::u16string units;
    std::string bytes;
};

const std::vector<Pair> kPairs = {
    {"empty", u"", ""},
    {"ASCII", u"Race", "Race"},
    {"E acute", u"\u00C9", "\xC3\x89"},
    {"euro", u"\u20AC", "\xE2\x82\xAC"},
    {"last of two bytes", u"\u07FF", "\xDF\xBF"},
    {"first of three bytes", u"\u0800", "\xE0\xA0\x80"},
    {"last unit", u"\uFFFF", "\xEF\xBF\xBF"},
    {"mixed", u"Caf\u00E9 5\u20AC!", "Caf\xC3\xA9 5\xE2\x82\xAC!"},
};

TEST(TextEncoding, UnitsEncodeToTheirBytes)
{
    for (const Pair& pair : kPairs) {
        SCOPED_TRACE(pair.what);
        EXPECT_EQ(Encode(pair.units), pair.bytes);
    }
}

TEST(TextEncoding, BytesDecodeToTheirUnits)
{
    for (const Pair& pair : kPairs) {
        SCOPED_TRACE(pair.what);
        EXPECT_EQ(Decode(pair.bytes), pair.units);
    }
}

// Every unit but 0 comes back from its bytes, the lone surrogates included
// (they are encoded as any other three-byte unit).
TEST(TextEncoding, EveryUnitMakesTheRoundTrip)
{
    for (uint32_t unit = 1; unit <= 0xFFFF; ++unit) {
        const std::u16string units(1, static_cast<char16_t>(unit));
        const std::string bytes = Encode(units);
        ASSERT_EQ(Decode(bytes), units) << "unit " << unit;
    }
}

// A sequence cut short by the terminator ends the text where it starts; a
// continuation byte in a lead's place ends it too. Nothing after the zero
// byte is read: the sources are exact heap copies.
TEST(TextEncoding, CutAndStrayBytesEndTheText)
{
    const std::vector<Pair> cases = {
        {"two-byte lead alone", u"", "\xC3"},
        {"two-byte lead at the end", u"ab", "ab\xC3"},
        {"three-byte lead alone", u"", "\xE2"},
        {"three-byte lead at the end", u"ab", "ab\xE2"},
        {"three-byte sequence missing its last byte", u"ab", "ab\xE2\x82"},
        {"stray continuation byte", u"ab",
         "ab\x89"
         "cd"},
        {"continuation byte first", u"", "\x82\xAC"},
        {"overlong zero", u"a",
         "a\xC0\x80"
         "b"},
        {"whole sequence before a cut one", u"\u00C9", "\xC3\x89\xE2\x82"},
    };
    for (const Pair& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Decode(c.bytes), c.units);
    }
}

// Bytes that follow the terminator in the same block stay unread, even
// when the terminator cuts a sequence.
TEST(TextEncoding, BytesAfterTheTerminatorAreNeverDecoded)
{
    const std::vector<Pair> cases = {
        {"after a two-byte lead", u"ab", std::string("ab\xC3\0Zq", 6)},
        {"after a three-byte lead", u"ab", std::string("ab\xE2\0\x82\xACZ", 7)},
        {"inside a three-byte sequence", u"ab", std::string("ab\xE2\x82\0\xACZ", 7)},
        {"after a whole text", u"ab", std::string("ab\0Zq", 5)},
    };
    for (const Pair& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Decode(c.bytes), c.units);
    }
}

TEST(TextEncoding, NullTextsWriteTheEmptyText)
{
    char bytes[2] = {'x', 'x'};
    EXPECT_EQ(Utf16ToUtf8(bytes, nullptr), 0u);
    EXPECT_EQ(bytes[0], 0);
    uint16_t units[2] = {1, 1};
    EXPECT_EQ(Utf8ToUtf16(units, nullptr), 0u);
    EXPECT_EQ(units[0], 0u);
    EXPECT_EQ(Utf16ToUtf8(nullptr, units), 0u);
    EXPECT_EQ(Utf8ToUtf16(nullptr, "a"), 0u);
}

}  // namespace textencodingtest
