#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "sociallib/CDynamicMemoryStream.h"
#include "sociallib/CMemoryStream.h"

namespace {

using sociallib::CDynamicMemoryStream;
using sociallib::CMemoryStream;

TEST(SocialMemoryStreamTest, ReadsStopAtTheCapacity)
{
    const char bytes[] = "abcdef";
    CMemoryStream stream(bytes, 6);
    char out[16];
    std::memset(out, '#', sizeof(out));
    EXPECT_EQ(stream.Read(out, 4), 4u);
    EXPECT_EQ(stream.Read(out + 4, 10), 2u);
    EXPECT_EQ(std::string(out, 7), "abcdef#");
    EXPECT_EQ(stream.Read(out, 1), 0u);
    EXPECT_EQ(stream.Read64(out), 0u);
    stream.Seek(100);
    EXPECT_EQ(stream.GetPosition(), 100u);
    EXPECT_EQ(stream.Read(out, 1), 0u);

    // A buffer without data: nothing written, but its zero bytes can be read.
    CMemoryStream zeros(nullptr, 3);
    EXPECT_EQ(zeros.GetLength(), 0u);
    EXPECT_EQ(zeros.GetCapacity(), 3u);
    EXPECT_EQ(zeros.Read(out, 8), 3u);
    EXPECT_EQ(std::string(out, 3), std::string(3, '\0'));
}

TEST(SocialMemoryStreamTest, WritesGrowWithZeros)
{
    struct Case {
        bool dynamic;
        uint32_t size;
        uint32_t written;
        uint32_t capacity;
    };
    // The fixed stream refuses what does not fit; the growable one goes to
    // the next power of two of twice the bytes.
    const Case cases[] = {{false, 5, 0, 0}, {true, 5, 5, 16}, {true, 8, 8, 16}, {true, 9, 9, 32}, {true, 1, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.dynamic ? "dynamic " : "fixed ") << c.size);
        std::unique_ptr<CMemoryStream> stream(c.dynamic ? new CDynamicMemoryStream() : new CMemoryStream());
        const std::string bytes(c.size, 'x');
        EXPECT_EQ(stream->Write(bytes.data(), c.size), c.written);
        EXPECT_EQ(stream->GetLength(), c.written);
        EXPECT_EQ(stream->GetCapacity(), c.capacity);
        for (uint32_t i = c.written; i < stream->GetCapacity(); ++i) {
            ASSERT_EQ(stream->GetBuffer()[i], 0) << i;
        }
    }
    // Overwriting inside the image keeps its length.
    CDynamicMemoryStream stream;
    stream.Write("abcdef", 6);
    stream.Seek(2);
    stream.Write("XY", 2);
    EXPECT_EQ(stream.GetLength(), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.GetBuffer()), 6), "abXYef");
    stream.Clear();
    EXPECT_EQ(stream.GetLength(), 0u);
    EXPECT_EQ(stream.GetPosition(), 0u);
    EXPECT_EQ(stream.GetCapacity(), 0u);
}

TEST(SocialMemoryStreamTest, ArraysAndStringsGoAndComeBack)
{
    CDynamicMemoryStream stream;
    const short shorts[3] = {1, -2, 300};
    const double doubles[2] = {0.5, -7.25};
    EXPECT_EQ(stream.WriteArray(shorts, 3), 6u);
    EXPECT_EQ(stream.WriteArray(doubles, 2), 16u);
    stream.WriteString("garage");
    stream.WriteString("");
    EXPECT_EQ(stream.GetLength(), 6u + 16u + 8u + 2u);
    EXPECT_EQ(stream.GetBuffer()[0], 1);  // little-endian, as in memory
    EXPECT_EQ(stream.GetBuffer()[22], 6);

    stream.Seek(0);
    short readShorts[3] = {};
    double readDoubles[2] = {};
    EXPECT_EQ(stream.ReadArray(readShorts, 3), 6u);
    EXPECT_EQ(stream.ReadArray(readDoubles, 2), 16u);
    EXPECT_EQ(readShorts[1], -2);
    EXPECT_EQ(readShorts[2], 300);
    EXPECT_EQ(readDoubles[1], -7.25);
    std::string text = "old";
    stream.ReadString(text);
    EXPECT_EQ(text, "garage");
    stream.ReadString(text);  // a count of 0
    EXPECT_EQ(text, "garage");
    stream.ReadString(text);  // nothing left
    EXPECT_EQ(text, "garage");

    // A count longer than what is left reads what is there, zero after it.
    CMemoryStream cut(
        "\x05\x00"
        "abc",
        5);
    EXPECT_EQ(cut.ReadString(text), 5u);
    EXPECT_EQ(text, std::string("abc\0\0", 5));
}

}  // namespace

// Strings of every short length, written where they fit, where they reach
// the capacity exactly, where they overlap old data and where they do not
// fit, give the bytes, length and capacity of the count and the bytes
// written one after the other.
TEST(SocialMemoryStreamTest, StringsOfEachShortLengthAsTwoWrites)
{
    for (uint32_t length = 0; length <= 40; ++length) {
        for (uint32_t room : {0u, 1u, 2u + length, 3u + length, 64u}) {
            SCOPED_TRACE(testing::Message() << "length " << length << ", room " << room);
            std::string text;
            for (uint32_t i = 0; i < length; ++i) {
                text.push_back(static_cast<char>('a' + i % 26));
            }
            const std::string old(room + 6, '#');
            CDynamicMemoryStream ours(old.data(), static_cast<uint32_t>(old.size()));
            CDynamicMemoryStream plain(old.data(), static_cast<uint32_t>(old.size()));
            ours.Seek(6);
            plain.Seek(6);
            EXPECT_EQ(ours.WriteString(text), 2u + length);
            const auto count = static_cast<uint16_t>(length);
            plain.WriteArray(&count, 1);
            plain.Write(text.data(), length);
            ASSERT_EQ(ours.GetLength(), plain.GetLength());
            ASSERT_EQ(ours.GetCapacity(), plain.GetCapacity());
            EXPECT_EQ(ours.GetPosition(), plain.GetPosition());
            EXPECT_EQ(std::memcmp(ours.GetBuffer(), plain.GetBuffer(), ours.GetCapacity()), 0);
            ours.Seek(6);
            std::string back;
            ours.ReadString(back);
            EXPECT_EQ(back, length == 0 ? std::string() : text);
        }
    }
}
