/*
 * Checks how display_glyph_records lays out and draws text records, and how TextCharacterDef reads
 * such records from a tag. The drawing tests share a fixture that installs a recording render
 * handler, builds records of inline-image glyphs, draws them and compares the calls the handler
 * kept. The glyph transform test draws the same records twice, as ActionScript 3 and as
 * ActionScript 2. The reading test draws nothing: it encodes one text description under two tag
 * codes and inspects the parsed records.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BitWriter.h"
#include "TextTestSupport.h"
#include "support/PixelRenderHandler.h"
#include "swfcore/core/Library.h"
#include "swfcore/display/GenericCharacter.h"
#include "swfcore/script/ASArray.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/Player.h"
#include "swfcore/text/TextCharacterDef.h"

namespace {

// Inline-image glyphs place their quads as given, so the matrices the
// handler receives show the pen.
swfcore::TextGlyph image_glyph(swfcore::BitmapInfo* image, uint16_t code, float advance)
{
    swfcore::TextGlyph glyph;
    glyph.image = image;
    glyph.kind = swfcore::TextGlyph::kInlineImage;
    // The code matters even for a glyph with an image: a space or a line feed moves the pen and
    // draws nothing.
    glyph.code = code;
    glyph.advance = advance;
    glyph.imageRect[1] = 4.0f;
    glyph.imageRect[3] = 4.0f;
    return glyph;
}

// Sets up the render handler and then the library for each test, and takes them down in the
// reverse order. What a test draws ends up in the handler's call list, which is what the tests
// compare.
class TextDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handler that was installed before is kept so that TearDown can put it back; the
        // fixture's own handler dies with the test and must not stay installed.
        previous = swfcore::set_render_handler(&handler);
        swfcore::init_library(&host);
        swfcore::BitmapDescription d;
        d.width = d.height = 4;
        image = handler.createBitmapInfo(d);
        font = swftest::make_object<swfcore::Font>(static_cast<swfcore::Player*>(nullptr), 1);
        player = std::make_unique<swfcore::Player>();
        character = swftest::make_object<swfcore::GenericCharacter>(player.get(), nullptr, nullptr, 1);
    }
    void TearDown() override
    {
        // The references and the player go before the library shuts down, because the objects they
        // hold were made while it was up.
        character = nullptr;
        image = nullptr;
        font = nullptr;
        player.reset();
        handler.releaseTransformStacks();
        swfcore::shutdown_library();
        swfcore::set_render_handler(previous);
    }
    // The record refers to the fixture's font, so it belongs to the running test. At height 1024
    // the expected pens move by the plain advance: an advance of 5 takes the pen from 10 to 15.
    swfcore::TextRecord record(std::vector<swfcore::TextGlyph> glyphs)
    {
        swfcore::TextRecord r;
        r.font = font.get();
        r.height = 1024.0f;
        for (const auto& g : glyphs) {
            r.glyphs.push_back(g);
        }
        return r;
    }
    // "name tx ty" of every call that places something.
    std::string draw(const swfcore::Array<swfcore::TextRecord>& records)
    {
        // Calls of an earlier draw are dropped, so a test can change its records, draw again and
        // compare the new calls alone.
        handler.calls.clear();
        swfcore::display_glyph_records(nullptr, 0.0f, 0.0f, character.get(), records, nullptr, 0, 0, 0, nullptr);
        std::string out;
        for (const auto& call : handler.calls) {
            std::istringstream args(call.args);
            double m[6] = {};
            // The first six numbers of a call are read as a matrix with the translation in the
            // last two. Numbers that are absent stay 0, and the casts to int below cut fractions
            // off.
            for (double& v : m) {
                args >> v;
            }
            out += (out.empty() ? "" : " ") + call.name + "@" + std::to_string(int(m[4])) + "," +
                   std::to_string(int(m[5]));
        }
        return out;
    }

    swftest::RecordingHost host;
    swftest::PixelRenderHandler handler;
    swfcore::RenderHandler* previous = nullptr;
    // Players live inside the library's lifetime.
    std::unique_ptr<swfcore::Player> player;
    swfcore::StrongRef<swfcore::BitmapInfo> image;
    swfcore::StrongRef<swfcore::Font> font;
    swfcore::StrongRef<swfcore::GenericCharacter> character;
};

TEST_F(TextDisplayTest, PenBaselineSpacesAndMissingGlyphs)
{
    swfcore::Array<swfcore::TextRecord> records;
    // With the offsets set below, the pens are 10 and 10 + 5 = 15; the advance of 6 then leaves
    // the pen at 21, where the second record starts.
    records.push_back(record({image_glyph(image.get(), 'a', 5), image_glyph(image.get(), 'b', 6)}));
    records[0].hasX = true;
    records[0].x = 10;
    records[0].hasY = true;
    records[0].y = 20;
    // No offsets: the pen and baseline go on.
    records.push_back(record({image_glyph(image.get(), 'c', 7)}));
    EXPECT_EQ(draw(records), "drawBitmap@10,20 drawBitmap@15,20 drawBitmap@21,20");

    // Spaces and line feeds only move the pen, underlined or not; a glyph
    // with neither image nor index draws the missing-glyph box.
    records[1].underline = true;
    // The pen enters this record at 21. The space takes it to 24 and the line feed to 28, where
    // the box is placed; the box's advance of 2 puts the last image at 30.
    records[1].glyphs[0] = image_glyph(image.get(), ' ', 3);
    records[1].glyphs.push_back(image_glyph(image.get(), '\n', 4));
    swfcore::TextGlyph missing;
    missing.code = 'm';
    missing.advance = 2;
    records[1].glyphs.push_back(missing);
    records[1].glyphs.push_back(image_glyph(image.get(), 'd', 1));
    EXPECT_EQ(draw(records), "drawBitmap@10,20 drawBitmap@15,20 setMatrix@28,20 setMatrix@30,20 drawBitmap@30,20");
}

TEST_F(TextDisplayTest, RightToLeftAndUnknownFonts)
{
    swfcore::Array<swfcore::TextRecord> records;
    records.push_back(record({image_glyph(image.get(), 'a', 5), image_glyph(image.get(), 'b', 6)}));
    // Each advance is taken off before its glyph is placed: 0 - 5 = -5, then -5 - 6 = -11.
    records[0].leftToRight = false;
    // Outside an edit field the width is 0: pen 0 and advance a land at -a.
    EXPECT_EQ(draw(records), "drawBitmap@-5,0 drawBitmap@-11,0");

    // A record without a font is reported by its id and skipped without moving the pen, so the
    // record after it starts at 0.
    records[0].font = nullptr;
    records[0].fontId = 77;
    records.push_back(record({image_glyph(image.get(), 'c', 7)}));
    EXPECT_EQ(draw(records), "drawBitmap@0,0");
    EXPECT_EQ(host.printed(), "error: text style with undefined font; font_id = 77\n");
}

// Glyph transforms, one element per glyph entry (the space takes one too):
// a quarter turn, nothing for the space, half alpha, a number, a z offset;
// the last glyph has no element.
TEST_F(TextDisplayTest, GlyphTransformsApplyInActionScript3Only)
{
    swfcore::Array<swfcore::TextRecord> records;
    // Every glyph advances by 10, so the pens are 0, 10, 20, 30, 40 and 50, and the x of a call
    // tells which glyph it belongs to.
    records.push_back(record({image_glyph(image.get(), 'a', 10), image_glyph(image.get(), ' ', 10),
                              image_glyph(image.get(), 'b', 10), image_glyph(image.get(), 'c', 10),
                              image_glyph(image.get(), 'd', 10), image_glyph(image.get(), 'e', 10)}));
    records[0].color = {255, 255, 255, 200};
    auto transforms = swftest::make_object<swfcore::ASArray>(player.get());
    // Appends an object with a single member. Once the lambda returns, the array's value is what
    // refers to the object.
    auto entry = [&](const char* name, double value) {
        auto object = swftest::make_object<swfcore::ASObject>(player.get());
        object->setMemberByName(swfcore::String(name), swfcore::ASValue(value));
        transforms->push(swfcore::ASValue(object.get()));
    };
    entry("rotation", 90.0);
    entry("name", 1.0);
    entry("alpha", 0.5);
    transforms->push(swfcore::ASValue(5.0));
    entry("z", 5.0);

    struct Drawn {
        std::string name;
        std::vector<double> values;
    };
    // Draws the same records and transforms with the player switched to the given script version.
    // All numbers of a call are kept, since the alpha sits at index 17, well past the matrix.
    auto draw_with = [&](bool as3) {
        player->setAS3(as3);
        handler.calls.clear();
        swfcore::display_glyph_records(nullptr, 0.0f, 0.0f, character.get(), records, nullptr, 0, 0, 0,
                                       transforms.get());
        std::vector<Drawn> out;
        for (const auto& call : handler.calls) {
            std::istringstream args(call.args);
            Drawn d{call.name, {}};
            double v = 0.0;
            while (args >> v) {
                d.values.push_back(v);
            }
            out.push_back(d);
        }
        return out;
    };

    const std::vector<Drawn> as3 = draw_with(true);
    // Five visible glyphs give five bitmap calls and the z offset adds a push and a pop, which
    // makes 7; the space gives none. The check is fatal because the lines below index into the
    // list.
    ASSERT_EQ(as3.size(), 7u);
    // A quarter turn about the glyph's pen position.
    EXPECT_EQ(as3[0].name, "drawBitmap");
    EXPECT_NEAR(as3[0].values[0], 0.0, 1e-6);
    // Absolute values accept a turn in either direction.
    EXPECT_NEAR(std::abs(as3[0].values[1]), 1.0, 1e-6);
    EXPECT_NEAR(std::abs(as3[0].values[2]), 1.0, 1e-6);
    EXPECT_NEAR(as3[0].values[3], 0.0, 1e-6);
    EXPECT_EQ(as3[0].values[4], 0.0);
    // Half the alpha for that glyph only; the number leaves its glyph alone.
    EXPECT_EQ(as3[1].values[4], 20.0);
    // The record's alpha of 200 times 0.5.
    EXPECT_EQ(as3[1].values[17], 100.0);
    EXPECT_EQ(as3[2].values[4], 30.0);
    EXPECT_EQ(as3[2].values[17], 200.0);
    // The z offset goes through the handler's 3D stack, around that glyph.
    EXPECT_EQ(as3[3].name, "pushTransform");
    EXPECT_EQ(as3[3].values, (std::vector<double>{40.0, 0.0, 5.0}));
    EXPECT_EQ(as3[4].name, "drawBitmap");
    // The pen of 40 is already in the pushed transform, so the bitmap itself is drawn at 0;
    // otherwise the offset would count twice.
    EXPECT_EQ(as3[4].values[4], 0.0);
    EXPECT_EQ(as3[5].name, "popTransform");
    EXPECT_TRUE(handler.ignore3D());
    // No element: as without transforms.
    EXPECT_EQ(as3[6].values[0], 1.0);
    EXPECT_EQ(as3[6].values[4], 50.0);

    const std::vector<Drawn> as2 = draw_with(false);
    // In ActionScript 2 the array has no effect: five bitmaps, unrotated and with the record's
    // alpha of 200, and no push or pop.
    ASSERT_EQ(as2.size(), 5u);
    for (size_t i = 0; i < as2.size(); ++i) {
        EXPECT_EQ(as2[i].values[0], 1.0) << i;
        EXPECT_EQ(as2[i].values[17], 200.0) << i;
    }
}

TEST_F(TextDisplayTest, DefineTextRecords)
{
    swfwrite::TextDescription text;
    swfwrite::TextRecordDescription first;
    first.fontId = 1;
    first.height = 400;
    first.hasColor = true;
    first.color = {10, 20, 30, 40};
    first.hasX = true;
    first.x = 200;
    first.glyphs = {{3, 100}, {1, -20}};
    // This record sets neither font nor colour nor offset, so what it reports for the font must
    // come from the one before.
    swfwrite::TextRecordDescription second;
    second.glyphs = {{2, 60}};
    swfwrite::TextRecordDescription empty;
    // Placed behind the empty record to show that reading has stopped there: if it were read, the
    // size would not be 2.
    swfwrite::TextRecordDescription after;
    after.glyphs = {{0, 1}};
    text.records = {first, second, empty, after};
    for (uint16_t code : {uint16_t(11), uint16_t(33)}) {
        swftest::ShapeTagReader reader(code, swfwrite::encode_text(code, 2, text));
        // The character id leads the tag body and is taken off here, because read starts behind
        // it.
        reader.stream->readU16();
        auto definition =
            swftest::make_object<swfcore::TextCharacterDef>(static_cast<swfcore::Player*>(nullptr), 2, nullptr);
        definition->read(*reader.stream, code, nullptr);
        const auto& records = definition->getRecords();
        ASSERT_EQ(records.size(), 2) << "a record of no glyphs ends the text";
        EXPECT_EQ(records[0].fontId, 1);
        EXPECT_EQ(records[0].height, 400.0f) << "heights stay as read";
        // Horizontal distances are stored in twentieths of a pixel: 200 becomes 10, and the
        // advances 100 and -20 become 5 and -1. The height of 400 is not divided.
        EXPECT_EQ(records[0].x, 10.0f) << "offsets in pixels";
        EXPECT_TRUE(records[0].hasX);
        EXPECT_FALSE(records[0].hasY);
        EXPECT_EQ(records[0].color.r, 10);
        // Tag code 11 stores colours without alpha, so the 40 is not written and the colour reads
        // as opaque; code 33 keeps it.
        EXPECT_EQ(records[0].color.a, code == 11 ? 255 : 40);
        EXPECT_EQ(records[0].glyphs[0].glyphIndex, 3);
        EXPECT_EQ(records[0].glyphs[0].advance, 5.0f);
        EXPECT_EQ(records[0].glyphs[1].advance, -1.0f);
        EXPECT_EQ(records[1].fontId, 1) << "the style stays current";
        EXPECT_EQ(records[1].glyphs[0].glyphIndex, 2);
    }
}

}  // namespace
