/*
 * Checks the bytes that the writer makes for place and remove tags. Each test adds one tag to a
 * fresh writer, finishes an uncompressed movie, and uses the player's own stream to walk to that
 * tag. One test reads a fully filled PlaceObject3 field by field, in file order; the other
 * compares whole bodies of the smaller forms.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BitWriter.h"
#include "SwfWriter.h"
#include "swfcore/core/FileStream.h"
#include "swfcore/core/Stream.h"
#include "swfcore/core/String.h"
#include "swfcore/display/FilterRecord.h"
#include "swfcore/swf/ColorTransform.h"
#include "swfcore/swf/Matrix.h"
#include "swfcore/swf/Rect.h"

namespace {

using swfwrite::SwfWriter;

// The body of the one tag a writer holds, read through the player's stream.
struct OneTag {
    // Steps over what precedes the tag: eight header bytes, the frame rectangle, four bytes of
    // frame rate and count, and FileAttributes, so the writer must have that tag switched on. The
    // wanted tag is left open, with the position at the start of its body.
    explicit OneTag(const SwfWriter& w)
    {
        bytes = w.finish(false);
        file = swfcore::create_memory_stream(int32_t(bytes.size()), bytes.data());
        stream = new swfcore::Stream(&file, 0);
        stream->seek(8);
        swfcore::Rect().read(*stream);
        stream->readU32();
        stream->openTag();  // FileAttributes
        stream->closeTag();
        code = stream->openTag();
    }
    ~OneTag()
    {
        // The stream reads through the file, so it has to go before the file is closed.
        delete stream;
        file.close();
    }
    std::vector<uint8_t> bytes;
    swfcore::FileStream file;
    swfcore::Stream* stream = nullptr;
    int32_t code = -1;
};

TEST(SwfWriter, PlaceObject3WithEveryField)
{
    SwfWriter w;
    SwfWriter::PlaceObject p;
    p.version = 3;
    p.depth = 7;
    p.characterId = 12;
    p.hasMatrix = true;
    p.a = 2;
    p.d = 0.5;
    p.tx = 200;
    p.colorMul = {256, 128, 64, 256};
    p.ratio = 3;
    p.name = "knob";
    p.clipDepth = 9;
    p.className = "game.Knob";
    // A list of one blur filter: the count, the filter id, two 16.16 blur sizes (2 and 3) and the
    // pass count in the upper five bits of the last byte.
    swfwrite::BitWriter filters;
    filters.u8(1);
    filters.u8(1);
    filters.u32(2 << 16);
    filters.u32(3 << 16);
    filters.u8(1 << 3);
    p.filterList = filters.data();
    p.blendMode = 5;
    p.cacheAsBitmap = 1;
    p.clipActions = {{0x20000, 13, {0x07, 0}}, {0x1, 0, {0}}};
    w.addPlaceObject(p);
    OneTag t(w);
    swfcore::Stream& s = *t.stream;
    EXPECT_EQ(t.code, 70);
    // Every bit but the lowest, the move flag, is set, since p.move stays false. The second byte
    // flags filters, blend mode, bitmap caching and class name.
    EXPECT_EQ(s.readU8(), 0xFE);
    EXPECT_EQ(s.readU8(), 0x0F);
    EXPECT_EQ(s.readU16(), 7);
    swfcore::String text;
    s.readString(text);
    EXPECT_STREQ(text.c_str(), "game.Knob");
    EXPECT_EQ(s.readU16(), 12);
    swfcore::Matrix m;
    m.read(s);
    EXPECT_EQ(m.a, 2.0f);
    EXPECT_EQ(m.d, 0.5f);
    // 200 twips are 10 pixels, at 20 twips to the pixel.
    EXPECT_EQ(m.tx, 10.0f);
    swfcore::ColorTransform cx;
    cx.readRGBA(s);
    // The green multiplier 128 is 0.5 in 8.8 fixed point.
    EXPECT_EQ(cx.channels[1].mul, 0.5f);
    EXPECT_EQ(s.readU16(), 3);
    s.readString(text);
    EXPECT_STREQ(text.c_str(), "knob");
    EXPECT_EQ(s.readU16(), 9);
    swfcore::Array<swfcore::FilterRecord> list;
    swfcore::read_filter_list(s, list);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].blurY, 3.0f);
    EXPECT_EQ(s.readU8(), 5);
    EXPECT_EQ(s.readU8(), 1);
    EXPECT_EQ(s.readU16(), 0);
    // After the reserved word comes the union of the events of both handlers, 0x20000 | 0x1.
    EXPECT_EQ(s.readU32(), 0x20001u);
    EXPECT_EQ(s.readU32(), 0x20000u);
    EXPECT_EQ(s.readU32(), 3u);  // the key code and two action bytes
    EXPECT_EQ(s.readU8(), 13);
    s.readU16();
    EXPECT_EQ(s.readU32(), 1u);
    // This handler has no key-press bit, so no key code is written and the size covers its single
    // action byte.
    EXPECT_EQ(s.readU32(), 1u);
    s.readU8();
    // A zero event word ends the handler list.
    EXPECT_EQ(s.readU32(), 0u);
    EXPECT_EQ(s.getPosition(), s.getTagEndPosition());
}

TEST(SwfWriter, PlaceAndRemoveForms)
{
    const struct {
        const char* name;
        std::function<void(SwfWriter&)> write;
        int32_t code;
        std::vector<uint8_t> body;
    } cases[] = {
        {"PlaceObject",
         [](SwfWriter& w) {
             // The version 1 body has no flags: id, depth, then a matrix even though hasMatrix is
             // off. That identity matrix takes seven zero bits, padded to the final 0 byte.
             SwfWriter::PlaceObject p;
             p.version = 1;
             p.characterId = 3;
             p.depth = 4;
             w.addPlaceObject(p);
         },
         4,
         {3, 0, 4, 0, 0}},
        {"PlaceObject2 move with 16-bit events",
         [](SwfWriter& w) {
             SwfWriter::PlaceObject p;
             p.move = true;
             p.depth = 2;
             // Event words shrink to two bytes, the closing zero included, but the action size
             // keeps four. The flags 0x81 are clip actions (0x80) plus move (0x01).
             p.wideEvents = false;
             p.clipActions = {{0x4, 0, {0}}};
             w.addPlaceObject(p);
         },
         26,
         {0x81, 2, 0, 0, 0, 4, 0, 4, 0, 1, 0, 0, 0, 0, 0, 0}},
        {"RemoveObject", [](SwfWriter& w) { w.addRemoveObject(5, 8); }, 5, {8, 0, 5, 0}},
        {"RemoveObject2", [](SwfWriter& w) { w.addRemoveObject(5); }, 28, {5, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SwfWriter w;
        c.write(w);
        OneTag t(w);
        EXPECT_EQ(t.code, c.code);
        // Sized by what is left of the tag, so surplus or absent bytes fail the comparison too.
        std::vector<uint8_t> body(size_t(t.stream->getTagEndPosition() - t.stream->getPosition()));
        t.stream->readBytes(body.data(), int32_t(body.size()));
        EXPECT_EQ(body, c.body);
    }
}

}  // namespace
