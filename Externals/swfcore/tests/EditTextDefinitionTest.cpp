/*
 * Checks how edit text definitions are read from tag bytes and how the fields made from them
 * behave in a loaded movie. The first tests describe a field, encode it with the writer, parse the
 * bytes through read_field and compare the members. The movie tests load a whole JSON description,
 * fetch the placed fields by depth and look at their text, focus rules, variable and error output.
 * The two groups share no state; each test builds its own definition or movie.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "EditTextWriter.h"
#include "MovieTestSupport.h"
#include "ScriptTestSupport.h"
#include "ShapeTestSupport.h"
#include "swfcore/core/Stream.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/text/EditTextCharacter.h"
#include "swfcore/text/EditTextCharacterDef.h"

namespace {

// Parses one encoded tag body. The body starts with the 16-bit character id, which is consumed
// here because read expects the stream to stand just behind it.
swfcore::StrongRef<swfcore::EditTextCharacterDef> read_field(const std::vector<uint8_t>& body)
{
    swftest::ShapeTagReader reader(37, body);
    reader.stream->readU16();
    auto definition = swftest::make_object<swfcore::EditTextCharacterDef>(
        static_cast<swfcore::Player*>(nullptr), 5, static_cast<swfcore::MovieDefinition*>(nullptr));
    definition->read(*reader.stream, 37, nullptr);
    return definition;
}

TEST(EditTextDefinition, EveryFlagAndLayoutValueRoundTrips)
{
    swfwrite::EditTextDescription d;
    // The writer takes bounds in twentieths of a pixel, ordered xMin, xMax, yMin, yMax. So -40
    // reads back as -2, 2000 as 100, 20 as 1 and 600 as 30.
    d.bounds[0] = -40;
    d.bounds[1] = 2000;
    d.bounds[2] = 20;
    d.bounds[3] = 600;
    d.wordWrap = d.multiline = d.password = d.readOnly = d.autoSize = d.noSelect = d.border = true;
    d.wasStatic = d.html = d.useOutlines = true;
    d.fontId = 7;
    d.fontClass = "Fonts.Sans";
    d.fontHeight = 18.5;
    d.hasColor = true;
    d.color = {10, 20, 30, 40};
    d.maxLength = 12;
    d.hasLayout = true;
    d.align = 3;
    d.leftMargin = 2;
    d.rightMargin = 3.5;
    d.indent = -4;
    // Negative and fractional values show that sign and fraction survive. Both are whole
    // twentieths, -1.25 being -25 of them, so no rounding gets in the way.
    d.leading = -1.25;
    d.variable = "_root.name";
    d.hasText = true;
    d.text = "<p><font face=\"Sans\">PLAY</font></p>";
    auto f = read_field(swfwrite::encode_edit_text(5, d));
    EXPECT_FLOAT_EQ(f->bounds.xMin, -2.0f);
    EXPECT_FLOAT_EQ(f->bounds.xMax, 100.0f);
    EXPECT_FLOAT_EQ(f->bounds.yMin, 1.0f);
    EXPECT_FLOAT_EQ(f->bounds.yMax, 30.0f);
    EXPECT_TRUE(f->wordWrap && f->multiline && f->password && f->readOnly && f->autoSize && f->noSelect);
    EXPECT_TRUE(f->border && f->html && f->useOutlines);
    EXPECT_EQ(f->fontId, 7);
    EXPECT_FLOAT_EQ(f->textHeight, 18.5f);
    EXPECT_EQ(f->textColor.r, 10);
    EXPECT_EQ(f->textColor.a, 40);
    EXPECT_EQ(f->maxLength, 12);
    EXPECT_EQ(f->alignment, 3);
    EXPECT_FLOAT_EQ(f->leftMargin, 2.0f);
    EXPECT_FLOAT_EQ(f->rightMargin, 3.5f);
    EXPECT_FLOAT_EQ(f->indent, -4.0f);
    EXPECT_FLOAT_EQ(f->leading, -1.25f);
    EXPECT_STREQ(f->variableName.c_str(), "_root.name");
    // The definition keeps the text without its markup, already stripped during the read.
    EXPECT_STREQ(f->initialText.c_str(), "PLAY");
}

TEST(EditTextDefinition, OptionalPartsKeepTheirDefaults)
{
    swfwrite::EditTextDescription d;
    d.bounds[1] = 200;
    d.bounds[3] = 200;
    auto f = read_field(swfwrite::encode_edit_text(5, d));
    EXPECT_FALSE(f->readOnly || f->multiline || f->border || f->html);
    // A field without a font reads as -1, which keeps it apart from any real id. The other
    // defaults are a height of 12, opaque black and a length limit of 0.
    EXPECT_EQ(f->fontId, -1);
    EXPECT_FLOAT_EQ(f->textHeight, 12.0f);
    EXPECT_EQ(f->textColor.r, 0);
    EXPECT_EQ(f->textColor.a, 255);
    EXPECT_EQ(f->maxLength, 0);
    EXPECT_STREQ(f->variableName.c_str(), "");
    EXPECT_STREQ(f->initialText.c_str(), "");
}

TEST(EditTextDefinition, TruncatedTagReadsNothingOutside)
{
    swfwrite::EditTextDescription d;
    d.fontId = 1;
    d.hasText = true;
    d.text = "Hello";
    d.variable = "v";
    std::vector<uint8_t> body = swfwrite::encode_edit_text(5, d);
    // The text is the last item in the body: "Hello" and its terminator take 6 bytes. Cutting 4
    // leaves "He" with no terminator, so the read has to stop at the end of the tag. The variable
    // name comes earlier and stays whole.
    body.resize(body.size() - 4);
    auto f = read_field(body);
    EXPECT_STREQ(f->variableName.c_str(), "v");
    EXPECT_STREQ(f->initialText.c_str(), "He");
}

TEST(EditTextDefinition, InitialHtmlKeepsTheInnermostText)
{
    // Nested tags are peeled down to the text inside, and entities such as &amp; are left
    // undecoded. Text without an opening tag stays as it is, even when it holds a closing one; an
    // empty element gives an empty string.
    const struct {
        const char* text;
        const char* kept;
    } cases[] = {
        {"<p align=\"left\"><font face=\"Sans\" size=\"12\">PLAY</font></p>", "PLAY"},
        {"<p><b>Hi &amp; bye</b></p>", "Hi &amp; bye"},
        {"plain", "plain"},
        {"no open </b> tag", "no open </b> tag"},
        {"<b></b>", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(swfcore::strip_initial_html(c.text).c_str(), c.kept) << c.text;
    }
}

}  // namespace

namespace {

std::string file_text(const char* path)
{
    std::ifstream in(path);
    // A file that can't be opened yields an empty string, not an error.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

swfcore::EditTextCharacter* field_at(swftest::LoadedMovie& movie, int32_t depth)
{
    swfcore::Character* c = movie.root()->getDisplayList().getCharacterAtDepth(depth);
    // The type is checked before the cast, so an empty depth and a character of another kind both
    // give null.
    return c != nullptr && c->is(37) ? static_cast<swfcore::EditTextCharacter*>(c) : nullptr;
}

TEST(EditTextMovie, TheSampleMenuPlacesItsFields)
{
    swftest::LoadedMovie movie(file_text(SWFCORE_MENU_SAMPLE));
    swfcore::EditTextCharacter* title = field_at(movie, 1);
    swfcore::EditTextCharacter* play = field_at(movie, 3);
    swfcore::EditTextCharacter* name = field_at(movie, 6);
    // These stop the test on a missing field, since the pointers are dereferenced below.
    ASSERT_NE(title, nullptr);
    ASSERT_NE(play, nullptr);
    ASSERT_NE(name, nullptr);
    // The initial HTML of the title is shown as its innermost text.
    EXPECT_STREQ(title->getText().c_str(), "MAIN MENU");
    EXPECT_STREQ(play->getText().c_str(), "PLAY");
    EXPECT_TRUE(name->canReceiveFocus());
    EXPECT_FALSE(play->canReceiveFocus());
    EXPECT_EQ(name->maxChars, 12);
    // The input field's initial text went into its variable.
    swfcore::ASValue value;
    ASSERT_TRUE(movie.root()->getMemberByName("playerName", value));
    swfcore::String scratch;
    EXPECT_STREQ(value.toString(scratch).c_str(), "Player");
}

TEST(EditTextMovie, AnUndefinedFontIsReportedAndTheFieldStaysEmpty)
{
    // Font 99 is not defined by any tag here. The movie still loads and the field is still placed,
    // but it gets no text records.
    swftest::LoadedMovie movie(R"({"version": 8, "tags": [
        {"type": "editText", "id": 5, "bounds": [0, 100, 0, 20], "font": 99, "text": "x"},
        {"type": "place", "depth": 1, "id": 5},
        {"type": "frame"}]})");
    EXPECT_NE(movie.output().find("error: text style with undefined font; font_id = 99\n"), std::string::npos);
    swfcore::EditTextCharacter* f = field_at(movie, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->getRecords().empty());
}

}  // namespace
