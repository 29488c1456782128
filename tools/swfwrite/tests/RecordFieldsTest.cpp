/*
 * Writes bit fields, numbers, strings and a rectangle with BitWriter and reads them back through
 * the player's stream, so both sides must agree on bit order, sign and padding. Each table row
 * pairs a write step with the check that reads the same fields in the same order, and one shared
 * loop runs them all.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "BitWriter.h"
#include "swfcore/core/FileStream.h"
#include "swfcore/core/Stream.h"
#include "swfcore/core/String.h"

namespace {

using swfwrite::BitWriter;

// Each row writes fields, then a marker byte, and reads them back through
// the player's input stream: the values and the byte alignment both hold.
TEST(BitWriter, FieldsReadBackThroughThePlayersStream)
{
    const struct {
        const char* name;
        std::function<void(BitWriter&)> write;
        std::function<void(swfcore::Stream&)> check;
    } cases[] = {
        {"unsigned and signed bits",
         [](BitWriter& w) {
             // The four fields take 3 + 4 + 17 + 20 = 44 bits, so they cross byte borders and
             // leave four bits of padding before the marker.
             w.ub(5, 3);
             w.sb(-3, 4);
             w.ub(0x1FFFF, 17);
             w.sb(-70000, 20);
         },
         [](swfcore::Stream& s) {
             EXPECT_EQ(s.readUInt(3), 5u);
             EXPECT_EQ(s.readSInt(4), -3);
             EXPECT_EQ(s.readUInt(17), 0x1FFFFu);
             EXPECT_EQ(s.readSInt(20), -70000);
         }},
        {"fixed bits",
         [](BitWriter& w) {
             w.ub(19, 5);
             // Stored as 16.16 fixed point: -1.5 * 65536 = -98304, which fits in the 19 signed
             // bits announced just before.
             w.fb(-1.5, 19);
         },
         [](swfcore::Stream& s) {
             const int n = int(s.readUInt(5));
             EXPECT_EQ(s.readSInt(n) / 65536.0, -1.5);
         }},
        {"numbers and encoded integers",
         [](BitWriter& w) {
             // A single bit leaves the byte unfinished, so the next number only reads back if
             // writer and reader both move on to a byte border.
             w.ub(1, 1);
             w.u16(0xBEEF);
             w.u32(0xDEADBEEF);
             // Seven bits go in each byte, so 300 takes two bytes (AC 02) and the largest value
             // five.
             w.encodedU32(300);
             w.encodedU32(0xFFFFFFFF);
             w.float16(-2.5f);
         },
         [](swfcore::Stream& s) {
             s.readUInt(1);
             EXPECT_EQ(s.readU16(), 0xBEEF);
             EXPECT_EQ(s.readU32(), 0xDEADBEEFu);
             EXPECT_EQ(s.readVarU32(), 300u);
             EXPECT_EQ(s.readVarU32(), 0xFFFFFFFFu);
             EXPECT_EQ(s.readFloat16(), -2.5f);
         }},
        {"the three string kinds",
         [](BitWriter& w) {
             w.string("zero");
             w.lengthString("len");
             w.bytes({'f', 'i', 'x'});
         },
         [](swfcore::Stream& s) {
             swfcore::String text;
             s.readString(text);
             EXPECT_STREQ(text.c_str(), "zero");
             s.readLengthString(text);
             EXPECT_STREQ(text.c_str(), "len");
             s.readStringFixed(3, text);
             EXPECT_STREQ(text.c_str(), "fix");
         }},
        {"a rectangle with negative corners", [](BitWriter& w) { w.rect(-40, 1000, -1, 3); },
         [](swfcore::Stream& s) {
             // One width serves all four corners. The widest value, 1000, needs 11 bits with its
             // sign.
             const int n = int(s.readUInt(5));
             EXPECT_EQ(s.readSInt(n), -40);
             EXPECT_EQ(s.readSInt(n), 1000);
             EXPECT_EQ(s.readSInt(n), -1);
             EXPECT_EQ(s.readSInt(n), 3);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BitWriter w;
        c.write(w);
        // Written after fields that may end in the middle of a byte, the marker reads back intact
        // only if the padding matches.
        w.u8(0xA5);
        std::vector<uint8_t> bytes = w.data();
        swfcore::FileStream file = swfcore::create_memory_stream(int32_t(bytes.size()), bytes.data());
        {
            swfcore::Stream s(&file, 0);
            c.check(s);
            EXPECT_EQ(s.readU8(), 0xA5);
            // Ending exactly at the last byte shows that the reader used as many bytes as were
            // written.
            EXPECT_EQ(s.getPosition(), int32_t(bytes.size()));
        }
        file.close();
    }
}

}  // namespace
