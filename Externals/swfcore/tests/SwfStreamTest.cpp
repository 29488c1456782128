#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SwfTestSupport.h"
#include "swfcore/core/FileStream.h"
#include "swfcore/core/Stream.h"
#include "swfcore/core/String.h"

namespace {

using swfcore::FileStream;
using swfcore::String;
using swftest::ScopedLibrary;

// A stream over its own copy of the bytes.
struct Reader {
    explicit Reader(std::vector<uint8_t> data)
        : bytes(std::move(data)),
          file(swfcore::create_memory_stream(int32_t(bytes.size()), bytes.data())),
          stream(&file, 0)
    {
    }
    ~Reader() { file.close(); }
    std::vector<uint8_t> bytes;
    FileStream file;
    swfcore::Stream stream;
};

TEST(SwfStream, VariableLengthIntegers)
{
    ScopedLibrary library;
    const struct {
        std::vector<uint8_t> bytes;
        uint32_t value;
        int32_t length;
    } cases[] = {
        {{0x7F}, 127, 1},
        {{0x80, 0x01}, 128, 2},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 0xFFFFFFFFu, 5},
        // A fifth byte keeps only the bits that fit; a sixth is never read.
        {{0x80, 0x80, 0x80, 0x80, 0x7F, 0x01}, 0xF0000000u, 5},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, 0xFFFFFFFFu, 5},
        {{0x81}, 1, 1},  // ends with the file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Reader r(c.bytes);
        EXPECT_EQ(r.stream.readVarU32(), c.value);
        EXPECT_EQ(r.stream.getPosition(), c.length);
    }
}

TEST(SwfStream, BitFieldsAndNumbers)
{
    ScopedLibrary library;
    Reader r(
        {0xE6, 0xAB, 0x00, 0x00, 0x00, 0x3C, 0x00, 0x80, 0x00, 0xC0, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F});
    EXPECT_EQ(r.stream.readUInt(0), 0u);
    EXPECT_EQ(r.stream.readSInt(3), -1);  // 111
    EXPECT_EQ(r.stream.readSInt(3), 1);   // 001
    EXPECT_EQ(r.stream.readUInt(0), 0u);
    EXPECT_EQ(r.stream.readUInt(4), 0xAu);  // 10 from 0xE6, then 10 from 0xAB
    // The rest of 0xAB is dropped by the byte read.
    EXPECT_EQ(r.stream.readU8(), 0);
    EXPECT_EQ(r.stream.readU8(), 0);
    EXPECT_EQ(r.stream.readFloat16(), 0.5f);
    EXPECT_TRUE(std::signbit(r.stream.readFloat16()));
    EXPECT_EQ(r.stream.readFloat16(), -1.0f);
    EXPECT_EQ(r.stream.readFixed(), 1.0f / 65536.0f * 256.0f);
    EXPECT_EQ(r.stream.readU16(), 0);
    EXPECT_EQ(r.stream.readU16(), 0x3FF0);
}

TEST(SwfStream, Strings)
{
    ScopedLibrary library;
    Reader r({0, 'a', 'b', 0, 3, 'x', 0, 'y', 'c', 'd', 'e', 'f', 'g', 'h'});
    String s("old");
    r.stream.readString(s);
    EXPECT_EQ(std::string(s.c_str()), "");
    r.stream.readString(s);
    EXPECT_EQ(std::string(s.c_str()), "ab");
    r.stream.readLengthString(s);
    EXPECT_EQ(std::string(s.c_str()), "x");
    EXPECT_EQ(r.stream.getPosition(), 8);

    String borrowed;
    r.stream.readStringFixed(2, borrowed);
    EXPECT_EQ(std::string(borrowed.c_str()), "cd");
    String copy;
    r.stream.readStringFixed(2, copy);
    // The first text lives in the stream's scratch buffer, which the next
    // string read overwrote.
    EXPECT_EQ(std::string(borrowed.c_str()), "ef");
    EXPECT_EQ(std::string(copy.c_str()), "ef");
}

TEST(SwfStream, TagHeaders)
{
    ScopedLibrary library;
    const struct {
        std::vector<uint8_t> bytes;
        int32_t code;
        int32_t end;
    } cases[] = {
        {{0x3E, 0x04}, 16, 2 + 62},
        {{0x3F, 0x04, 0x05, 0, 0, 0}, 16, 6 + 5},
        {{0x00, 0x00}, 0, 2},
        {{0xC3, 0x14}, 83, 2 + 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Reader r(c.bytes);
        EXPECT_EQ(r.stream.openTag(), c.code);
        EXPECT_EQ(r.stream.getTagEndPosition(), c.end);
        r.stream.closeTag();
        EXPECT_EQ(r.stream.openTagCount(), 0);
    }
    // closeTag lands on the end whatever was read inside, nested tags too.
    Reader nested({0x06, 0x00, 0xF0, 0x01, 0x00, 0xAA, 0xBB, 0xCC, 0x77});
    nested.stream.openTag();
    nested.stream.readUInt(3);
    nested.stream.openTag();
    nested.stream.closeTag();
    EXPECT_EQ(nested.stream.getPosition(), 6);
    EXPECT_EQ(nested.stream.readU8(), 0xBB);
    nested.stream.closeTag();
    EXPECT_EQ(nested.stream.readU8(), 0x77);
}

// A nested tag that claims more than its parent (or the data) holds ends
// with it, and reads past the innermost end give zero bytes, so a hostile
// inner length never eats the next tags.
TEST(SwfStream, NestedTagsEndInsideTheirParentAndTheData)
{
    ScopedLibrary library;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t dataEnd;
        int32_t innerEnd;
        uint32_t readPastEnd;  // a U32 read at the inner end
    } cases[] = {
        // Outer: code 1, 6 bytes (end 8); inner: code 2 claims 60 bytes.
        {"inner longer than outer", {0x46, 0x00, 0xBC, 0x00, 0x01, 0x02, 0x03, 0x04, 0x77, 0x77}, INT32_MAX, 8, 0},
        // Inner long form claiming 4 GB.
        {"inner long form", {0x48, 0x00, 0xBF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x05, 0x06, 0x77}, INT32_MAX, 10, 0},
        // Both claim more than the data end at 7.
        {"past the data end", {0x5F, 0x00, 0x20, 0x00, 0x00, 0x00, 0x82, 0x00, 0x09, 0x77}, 7, 7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reader r(c.bytes);
        r.stream.setDataEnd(c.dataEnd);
        r.stream.openTag();
        EXPECT_LE(r.stream.getTagEndPosition(), c.dataEnd);
        r.stream.openTag();
        EXPECT_EQ(r.stream.getTagEndPosition(), c.innerEnd);
        r.stream.seek(c.innerEnd);
        EXPECT_EQ(r.stream.readU32(), c.readPastEnd);
        String text("x");
        r.stream.readString(text);
        EXPECT_EQ(std::string(text.c_str()), "");
        EXPECT_EQ(r.stream.getPosition(), c.innerEnd);
        r.stream.closeTag();
        r.stream.closeTag();
        EXPECT_EQ(r.stream.getPosition(), c.innerEnd);
    }
}

// A tag whose length claims more than the data holds ends where a read
// comes up short, so that loops bounded by the tag end (over a hostile count
// of scenes, labels or records) stop there instead of reading nothing for as
// long as the count asks.
TEST(SwfStream, TagsEndWhereTheDataStops)
{
    ScopedLibrary library;
    // Code 86 in the long form, claiming 100 bytes; two are there.
    Reader r({0xBF, 0x15, 0x64, 0x00, 0x00, 0x00, 0x81, 0x01});
    EXPECT_EQ(r.stream.openTag(), 86);
    EXPECT_EQ(r.stream.getTagEndPosition(), 106);
    EXPECT_EQ(r.stream.readVarU32(), 0x81u);
    EXPECT_EQ(r.stream.getPosition(), 8);
    EXPECT_EQ(r.stream.readVarU32(), 0u);
    EXPECT_EQ(r.stream.getTagEndPosition(), 8);
    EXPECT_EQ(r.stream.getPosition(), 8);
    r.stream.closeTag();
    EXPECT_EQ(r.stream.getPosition(), 8);
}

// A string without its terminator stops at the tag end.
TEST(SwfStream, StringsStopAtTheTagEnd)
{
    ScopedLibrary library;
    Reader r({0x03, 0x00, 'a', 'b', 'c', 'd', 'e', 0});
    r.stream.openTag();
    String text;
    r.stream.readString(text);
    EXPECT_EQ(std::string(text.c_str()), "abc");
    uint8_t bytes[4] = {9, 9, 9, 9};
    EXPECT_EQ(r.stream.readBytes(bytes, 4), 0);
    r.stream.closeTag();
    r.stream.readString(text);
    EXPECT_EQ(std::string(text.c_str()), "de");
}

}  // namespace
