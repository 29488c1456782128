#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BitWriter.h"
#include "TextTestSupport.h"
#include "support/PixelRenderHandler.h"
#include "swfcore/core/Library.h"
#include "swfcore/display/GenericCharacter.h"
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
    glyph.code = code;
    glyph.advance = advance;
    glyph.imageRect[1] = 4.0f;
    glyph.imageRect[3] = 4.0f;
    return glyph;
}

class TextDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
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
        character = nullptr;
        image = nullptr;
        font = nullptr;
        player.reset();
        swfcore::shutdown_library();
        swfcore::set_render_handler(previous);
    }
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
        handler.calls.clear();
        swfcore::display_glyph_records(nullptr, 0.0f, 0.0f, character.get(), records, nullptr, 0, 0, 0, nullptr);
        std::string out;
        for (const auto& call : handler.calls) {
            std::istringstream args(call.args);
            double m[6] = {};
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
    records[0].leftToRight = false;
    // Outside an edit field the width is 0: pen 0 and advance a land at -a.
    EXPECT_EQ(draw(records), "drawBitmap@-5,0 drawBitmap@-11,0");

    records[0].font = nullptr;
    records[0].fontId = 77;
    records.push_back(record({image_glyph(image.get(), 'c', 7)}));
    EXPECT_EQ(draw(records), "drawBitmap@0,0");
    EXPECT_EQ(host.printed(), "error: text style with undefined font; font_id = 77\n");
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
    swfwrite::TextRecordDescription second;
    second.glyphs = {{2, 60}};
    swfwrite::TextRecordDescription empty;
    swfwrite::TextRecordDescription after;
    after.glyphs = {{0, 1}};
    text.records = {first, second, empty, after};
    for (uint16_t code : {uint16_t(11), uint16_t(33)}) {
        swftest::ShapeTagReader reader(code, swfwrite::encode_text(code, 2, text));
        reader.stream->readU16();
        auto definition =
            swftest::make_object<swfcore::TextCharacterDef>(static_cast<swfcore::Player*>(nullptr), 2, nullptr);
        definition->read(*reader.stream, code, nullptr);
        const auto& records = definition->getRecords();
        ASSERT_EQ(records.size(), 2) << "a record of no glyphs ends the text";
        EXPECT_EQ(records[0].fontId, 1);
        EXPECT_EQ(records[0].height, 400.0f) << "heights stay as read";
        EXPECT_EQ(records[0].x, 10.0f) << "offsets in pixels";
        EXPECT_TRUE(records[0].hasX);
        EXPECT_FALSE(records[0].hasY);
        EXPECT_EQ(records[0].color.r, 10);
        EXPECT_EQ(records[0].color.a, code == 11 ? 255 : 40);
        EXPECT_EQ(records[0].glyphs[0].glyphIndex, 3);
        EXPECT_EQ(records[0].glyphs[0].advance, 5.0f);
        EXPECT_EQ(records[0].glyphs[1].advance, -1.0f);
        EXPECT_EQ(records[1].fontId, 1) << "the style stays current";
        EXPECT_EQ(records[1].glyphs[0].glyphIndex, 2);
    }
}

}  // namespace
