#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sociallib/CDynamicMemoryStream.h"
#include "sociallib/CMemoryStream.h"
#include "sociallib/SnsNames.h"

namespace {

using sociallib::CDynamicMemoryStream;
using sociallib::CMemoryStream;

std::vector<uint8_t> StreamBytes(const CMemoryStream& stream)
{
    if (stream.GetBuffer() == nullptr) {
        return {};
    }
    return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetLength());
}

// What one sequence of writes leaves in an empty growable stream: its bytes
// (as far as they are given), length, capacity and position.
struct GoldenCase {
    const char* name;
    void (*write)(CMemoryStream& stream);
    std::vector<uint8_t> prefix;
    uint32_t length;
    uint32_t capacity;
    uint32_t position;
};

TEST(MemoryStreamGoldenTest, WritesLeaveTheirBytesAndSizes)
{
    const GoldenCase cases[] = {
        {"one int32",
         [](CMemoryStream& s) {
             const int32_t value = 0x01020304;
             EXPECT_EQ(s.WriteArray(&value, 1), 4u);
         },
         {0x04, 0x03, 0x02, 0x01},
         4,
         8,
         4},
        {"nothing written", [](CMemoryStream& s) { EXPECT_EQ(s.Write("x", 0), 0u); }, {}, 0, 0, 0},
        {"empty string", [](CMemoryStream& s) { EXPECT_EQ(s.WriteString(""), 2u); }, {0, 0}, 2, 4, 2},
        {"three-byte string",
         [](CMemoryStream& s) { EXPECT_EQ(s.WriteString("abc"), 5u); },
         {3, 0, 'a', 'b', 'c'},
         5,
         16,
         5},
        {"70000-byte string",
         [](CMemoryStream& s) { EXPECT_EQ(s.WriteString(std::string(70000, 'q')), 2u + 4464u); },
         {0x70, 0x11, 'q'},
         2 + 4464,
         16384,
         2 + 4464},
        {"overwrite inside the data",
         [](CMemoryStream& s) {
             s.Write("abcdef", 6);
             s.Seek(0, 2);
             s.Write("XY", 2);
         },
         {'a', 'b', 'X', 'Y', 'e', 'f'},
         6,
         16,
         4},
        {"write past the capacity after a seek",
         [](CMemoryStream& s) {
             s.Write("ab", 2);
             s.Seek(0, 40);
             s.Write("z", 1);
         },
         {'a', 'b', 0, 0},
         41,
         64,
         41},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDynamicMemoryStream stream;
        c.write(stream);
        const std::vector<uint8_t> bytes = StreamBytes(stream);
        ASSERT_GE(bytes.size(), c.prefix.size());
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(c.prefix.size())), c.prefix);
        EXPECT_EQ(stream.GetLength(), c.length);
        EXPECT_EQ(stream.GetCapacity(), c.capacity);
        EXPECT_EQ(stream.GetPosition(), c.position);
        for (uint32_t i = stream.GetLength(); i < stream.GetCapacity(); ++i) {
            ASSERT_EQ(stream.GetBuffer()[i], 0) << "spare byte " << i;
        }
    }
}

TEST(MemoryStreamGoldenTest, AppendingGrowsByPowersOfTwo)
{
    CDynamicMemoryStream stream;
    std::vector<uint32_t> capacities;
    for (int32_t i = 0; i < 300; ++i) {
        stream.WriteArray(&i, 1);
        if (capacities.empty() || capacities.back() != stream.GetCapacity()) {
            capacities.push_back(stream.GetCapacity());
        }
    }
    EXPECT_EQ(capacities, (std::vector<uint32_t>{8, 32, 128, 512, 2048}));

    // The three-byte string: 4 for its prefix, then 16 for its bytes.
    CDynamicMemoryStream text;
    const uint16_t prefix = 3;
    text.WriteArray(&prefix, 1);
    EXPECT_EQ(text.GetCapacity(), 4u);
    text.Write("abc", 3);
    EXPECT_EQ(text.GetCapacity(), 16u);
}

TEST(MemoryStreamGoldenTest, ReadsEndAtTheCapacity)
{
    // Eight bytes of which five are read first: 3 remain.
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    CDynamicMemoryStream stream(bytes, 8);
    uint8_t out[8];
    EXPECT_EQ(stream.Read(out, 5), 5u);
    std::memset(out, 0xEE, sizeof(out));
    EXPECT_EQ(stream.Read(out, 8), 3u);
    EXPECT_EQ(out[0], 6);
    EXPECT_EQ(out[2], 8);
    EXPECT_EQ(out[3], 0xEE);
    EXPECT_EQ(stream.GetPosition(), 8u);
    EXPECT_EQ(stream.Read(out, 8), 0u);
    EXPECT_EQ(stream.Read(out, 0), 0u);

    // A file's bytes read back exactly, length and capacity both its size.
    EXPECT_EQ(stream.GetLength(), 8u);
    EXPECT_EQ(stream.GetCapacity(), 8u);
}

TEST(MemoryStreamGoldenTest, StringsReadBackByTheirPrefix)
{
    // An empty string reads back leaving the target as it was.
    CDynamicMemoryStream empty;
    empty.WriteString("");
    empty.Seek(0, 0);
    std::string target = "kept";
    EXPECT_EQ(empty.ReadString(target), 2u);
    EXPECT_EQ(target, "kept");

    // A prefix of 6 with 2 bytes behind it: 6 bytes, the tail zero, and the
    // count is the prefix plus the bytes really read.
    const uint8_t cut[] = {6, 0, 'h', 'i'};
    CMemoryStream shortStream(cut, sizeof(cut));
    EXPECT_EQ(shortStream.ReadString(target), 4u);
    EXPECT_EQ(target, std::string("hi\0\0\0\0", 6));

    // At the end the prefix reads as 0 and nothing changes.
    EXPECT_EQ(shortStream.ReadString(target), 0u);
    EXPECT_EQ(target.size(), 6u);
}

TEST(MemoryStreamGoldenTest, SeekOrigins)
{
    struct SeekCase {
        int32_t origin;
        int32_t offset;
        uint32_t position;
    };
    // Ten bytes written, the position then put at 6.
    const SeekCase cases[] = {{0, 3, 3}, {1, 0, 10}, {1, -2, 8}, {2, -4, 2}, {2, 3, 9}, {7, 5, 6}, {-1, 0, 6}};
    for (const SeekCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.origin << " " << c.offset);
        CDynamicMemoryStream stream;
        stream.Write("0123456789", 10);
        stream.Seek(0, 6);
        stream.Seek(c.origin, c.offset);
        EXPECT_EQ(stream.GetPosition(), c.position);
    }
}

TEST(MemoryStreamGoldenTest, AssignmentCopiesTheData)
{
    CDynamicMemoryStream source;
    source.Write("abcde", 5);
    CDynamicMemoryStream copy;
    copy.Write("zz", 2);
    copy = source;
    EXPECT_EQ(copy.GetLength(), 5u);
    EXPECT_EQ(copy.GetCapacity(), source.GetCapacity());
    EXPECT_EQ(copy.GetPosition(), 0u);
    EXPECT_EQ(StreamBytes(copy), StreamBytes(source));
    EXPECT_NE(copy.GetBuffer(), source.GetBuffer());
    // Assigning a stream to itself changes nothing.
    const CDynamicMemoryStream& same = copy;
    copy = same;
    EXPECT_EQ(copy.GetLength(), 5u);

    // A source with a buffer but no data leaves the target empty.
    CMemoryStream unwritten(nullptr, 16);
    copy = unwritten;
    EXPECT_EQ(copy.GetBuffer(), nullptr);
    EXPECT_EQ(copy.GetLength(), 0u);
    EXPECT_EQ(copy.GetCapacity(), 0u);
}

TEST(MemoryStreamGoldenTest, WritesThatCannotBeHeldMoveNothing)
{
    // The fixed stream holds at most its first capacity.
    CMemoryStream fixed(nullptr, 4);
    EXPECT_EQ(fixed.Write("abc", 3), 3u);
    EXPECT_EQ(fixed.Write("de", 2), 0u);
    EXPECT_EQ(fixed.GetLength(), 3u);
    EXPECT_EQ(fixed.GetPosition(), 3u);

    // A position near 4 GiB: the end would not fit in 32 bits, so the
    // growable stream neither wraps its size nor copies anything.
    CDynamicMemoryStream far;
    far.Write("a", 1);
    far.Seek(0, -8);  // 0xFFFFFFF8
    EXPECT_EQ(far.Write("0123456789", 10), 0u);
    EXPECT_EQ(far.GetCapacity(), 2u);
    EXPECT_EQ(far.GetLength(), 1u);
}

TEST(MemoryStreamGoldenTest, GrowthIsComputedWithoutWrapping)
{
    // In 32 bits 2 * (2^31 + n) wraps to a small value; the growth rule
    // must still give a size that covers the write.
    EXPECT_EQ(CDynamicMemoryStream::NextPowerOfTwo(16), 16u);
    EXPECT_EQ(CDynamicMemoryStream::NextPowerOfTwo(17), 32u);
    EXPECT_EQ(CDynamicMemoryStream::NextPowerOfTwo(uint64_t{1} << 31 | 1), uint64_t{1} << 32);
}

TEST(MemoryStreamGoldenTest, NameTables)
{
    ASSERT_EQ(sociallib::ClientSnsNames.size(), 16u);
    EXPECT_EQ(sociallib::ClientSnsNames[4], "CLIENT_SNS_FACEBOOK");
    EXPECT_EQ(sociallib::ClientSnsNames[8], "");
    ASSERT_EQ(sociallib::SnsRequestTypeNames.size(), 56u);
    EXPECT_EQ(sociallib::SnsRequestTypeNames[5], "SNS REQUEST TYPE FRIENDS DATA");
    EXPECT_EQ(sociallib::SnsRequestTypeNames[49], "");
    EXPECT_EQ(sociallib::SnsRequestTypeNames[55], "SNS_REQUEST_TYPE_NUMBER_OF_MATCHES");
}

}  // namespace
