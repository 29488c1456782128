/*
 * Sets HTML text on fields and compares the laid-out result with short strings. Setting text with
 * the HTML flag turns tags into styles, the layout stores those styles on records of glyphs, and
 * run_dump folds the records into text with size, colour and style letters. Further tests take the
 * parsers by themselves: tag attributes, CSS declarations and style sheet rules. The image tests
 * load a small movie, because an image source is looked up among the movie's exports.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "EditTextTestSupport.h"
#include "MovieTestSupport.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/swf/BitmapCharacterDef.h"
#include "swfcore/text/StyleSheet.h"
#include "swfcore/text/TextHtml.h"

namespace {

using Def = swfcore::EditTextCharacterDef;

class EditTextHtml : public swftest::EditTextFixture {};

// The laid-out text as runs of one style: text, then size, colour (rgb
// hex) and B, I, U for bold, italic and underline; line feeds as '~'.
// Neighbouring records of one style read as one run; empty ones are left out.
std::string run_dump(const swfcore::EditTextCharacter& f)
{
    std::string out;
    std::string previous;
    for (const swfcore::TextRecord& r : f.getRecords()) {
        // Skipped before the styles are compared, so an empty record between two records of one
        // style does not split their run.
        if (r.glyphs.empty()) {
            continue;
        }
        std::string text;
        for (const swfcore::TextGlyph& g : r.glyphs) {
            text += g.code == 10 ? '~' : char(g.code);
        }
        char style[64];
        // The height is cut to a whole number, so 14.5 would read as 14. Bold black text of size
        // 12 gives "(12,000000B)".
        std::snprintf(style, sizeof style, "(%d,%02x%02x%02x%s%s%s)", int(r.height), r.color.r, r.color.g, r.color.b,
                      r.font && r.font->isBold() ? "B" : "", r.font && r.font->isItalic() ? "I" : "",
                      r.underline ? "U" : "");
        // The output ends with the style just written, so text of the same style is slipped in
        // before it: "x(12,000000B)" and a bold "y" become "xy(12,000000B)". On the first record
        // nothing matches, as a style text is never empty.
        if (style == previous) {
            out.insert(out.size() - previous.size(), text);
            continue;
        }
        out += text + style;
        previous = style;
    }
    return out;
}

TEST_F(EditTextHtml, TagsPushAndPopStyles)
{
    // Closing tags pop the innermost style without matching names. In the third row <a> pushes
    // nothing, yet </a> takes the bold away, so z is plain; the upper-case P behaves the same way.
    // A closing tag with nothing pushed is harmless. Paragraphs put a line feed between them but
    // none after the last. Sizes start from 12: "+2" gives 14, "50%" gives 6 and "0" keeps 12. A
    // colour without '#' is decimal, so "255" is 0000ff.
    const struct {
        const char* html;
        const char* runs;
    } cases[] = {
        {"<b>A</b>C", "A(12,000000B)C(12,000000)"},
        {"</b>A<b>B</b>C", "A(12,000000)B(12,000000B)C(12,000000)"},
        {"<b>x<a href=\"u\">y</a>z</b>", "xy(12,000000B)z(12,000000)"},
        {"<p>A</p><p>B</p>", "A~B(12,000000)"},
        {"<p>A<p>B<p>C", "A~B~C(12,000000)"},
        {"<font size=\"+2\">A</font>", "A(14,000000)"},
        {"<font size=\"50%\">A</font>", "A(6,000000)"},
        {"<font size=\"0\">A</font>", "A(12,000000)"},
        {"<font color=\"#ff0000\">A</font>", "A(12,ff0000)"},
        {"<font color=\"255\">A</font>", "A(12,0000ff)"},
        {"<u>A</u><i>B</i>", "A(12,000000U)B(12,000000I)"},
        {"<b><P>A</P>B</b>C", "A(12,000000B)BC(12,000000)"},
        {"A<br>B", "A~B(12,000000)"},
        {"A &amp; B", "A & B(12,000000)"},
    };
    for (const auto& c : cases) {
        // A new field for each row, so no text or style is left from the row before. The height of
        // 12 replaces the fixture's 20 and is the base for relative sizes.
        swfcore::EditTextCharacter* f = field(400.0f, 100.0f, [](Def& d) {
            d.textHeight = 12.0f;
            d.multiline = true;
        });
        f->setText(c.html, true);
        EXPECT_EQ(run_dump(*f), c.runs) << c.html;
    }
}

TEST_F(EditTextHtml, NegativeSizesAreKeptAndBoldFontsAreNamedLikeTheField)
{
    swfcore::EditTextCharacter* f = field(400.0f, 100.0f, [](Def& d) { d.textHeight = 12.0f; });
    // -20 on 12 gives -8: no glyph exists at that size, but the style holds it.
    f->setText("<b>A</b><font size=\"-20\">B</font>", true);
    const auto& records = f->getRecords();
    ASSERT_GE(records.size(), 2);
    // Bold text gets a font object of its own. The field's font is shared with other users, so it
    // must stay as it was, which the check on font->isBold() confirms.
    EXPECT_NE(records[0].font.get(), font.get());
    EXPECT_STREQ(records[0].font->getName().c_str(), "Sans");
    EXPECT_TRUE(records[0].font->isBold());
    EXPECT_FALSE(font->isBold());
    EXPECT_FLOAT_EQ(records[1].height, -8.0f);
    // The text member holds the text content, entities undecoded.
    f->setText("<p>Hi &amp; bye</p>", true);
    // Only the stored text keeps "&amp;" as written; the glyphs show a plain '&', as the table of
    // the first test expects.
    EXPECT_STREQ(f->getText().c_str(), "Hi &amp; bye");
}

TEST_F(EditTextHtml, ClassesComeFromTheStyleSheet)
{
    swfcore::EditTextCharacter* f = field(400.0f, 100.0f, [](Def& d) { d.textHeight = 12.0f; });
    f->styleSheet = swftest::make_object<swfcore::StyleSheet>(static_cast<swfcore::Player*>(nullptr));
    // The rules are in place before setText, which looks classes up while it styles the text.
    f->styleSheet->parse(".title{color:#ff0000;font-size:18}");
    // Class names are matched by case: "title" finds the rule, while "Title" finds none and B
    // keeps the field's size 12 and black.
    f->setText("<span class=\"title\">A</span><span class=\"Title\">B</span>", true);
    EXPECT_EQ(run_dump(*f), "A(18,ff0000)B(12,000000)");
}

TEST_F(EditTextHtml, LongTagsAreUnknownButStillPop)
{
    swfcore::EditTextCharacter* f = field(400.0f, 100.0f, [](Def& d) { d.textHeight = 12.0f; });
    // The 500 filler characters make the tag too long to be recognised, so its red is never
    // applied and no style is pushed. Its closing tag still pops one, which is the bold: A is bold
    // and black, B is plain.
    const std::string longTag = "<font color=\"#ff0000\" x=\"" + std::string(500, 'x') + "\">";
    f->setText(("<b>" + longTag + "A</font>B").c_str(), true);
    EXPECT_EQ(run_dump(*f), "A(12,000000B)B(12,000000)");
}

TEST(TagAttributes, NamesQuotesAndFaults)
{
    swfcore::TextAttributeMap map;
    // The tag's own name is stored as an attribute called "name". A value in single quotes may
    // hold a double quote, and the other way round, since a value ends at the kind of quote that
    // opened it.
    EXPECT_TRUE(swfcore::parse_tag_attributes(map, "font face='A \"b' color=\"#fff\""));
    const auto value = [&map](const char* name) {
        const int32_t at = map.find(swfcore::String(name));
        return at >= 0 ? std::string(map.entryAt(at).value.c_str()) : std::string("<none>");
    };
    EXPECT_EQ(value("name"), "font");
    EXPECT_EQ(value("face"), "A \"b");
    EXPECT_EQ(value("color"), "#fff");

    swfcore::TextAttributeMap broken;
    // The last quote is never closed, so parsing reports failure, but attributes read before that
    // point stay in the map and can still be used.
    EXPECT_FALSE(swfcore::parse_tag_attributes(broken, "img src=\"a.png\" width=\"10"));
    const int32_t src = broken.find(swfcore::String("src"));
    ASSERT_GE(src, 0);
    EXPECT_STREQ(broken.entryAt(src).value.c_str(), "a.png");
    swfcore::TextAttributeMap closing;
    EXPECT_FALSE(swfcore::parse_tag_attributes(closing, "/b"));
    swfcore::TextAttributeMap br;
    // The slash of a self-closing tag does not become part of the name.
    EXPECT_TRUE(swfcore::parse_tag_attributes(br, "br/"));
    EXPECT_STREQ(br.entryAt(br.find(swfcore::String("name"))).value.c_str(), "br");
}

TEST(CssDeclarations, FloatsPaddingsAndTheClosingBrace)
{
    // Side 1 is left and 2 is right. Without a semicolon the closing brace spoils a keyword value,
    // so "{float:left}" leaves side 0. A number survives it: "padding-left:6}" still gives 6.
    const struct {
        const char* style;
        int32_t floatSide;
        float paddingLeft;
    } cases[] = {
        {"{float:left}", 0, 0.0f},
        {"{float:left;}", 1, 0.0f},
        {"{float:right;padding-left:6}", 2, 6.0f},
    };
    for (const auto& c : cases) {
        swfcore::TextAttributeMap map;
        swfcore::parse_css_declarations(map, c.style);
        // Parsing only fills the map with names and texts; meaning is given in the second step,
        // when the map is applied to a fresh style. A value that is not recognised therefore
        // leaves the style's default.
        swfcore::TextStyle style;
        swfcore::apply_css_declarations(nullptr, style, map);
        EXPECT_EQ(style.floatSide, c.floatSide) << c.style;
        EXPECT_FLOAT_EQ(style.paddingLeft, c.paddingLeft) << c.style;
    }
}

TEST(StyleSheetParse, RulesValuesAndReparse)
{
    auto sheet = swftest::make_object<swfcore::StyleSheet>(static_cast<swfcore::Player*>(nullptr));
    // Three kinds of rule in one sheet: tight, with blanks around names and values, and one
    // without a dot. The last is not stored, so "p" is not found later.
    sheet->parse(".title{color:#ff0000;font-size:18}\n.a { color : red }\np { margin: 1.5em }");
    const swfcore::TextAttributeMap* title = sheet->findRule("title");
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title->entryAt(title->find("color")).value.c_str(), "#ff0000");
    EXPECT_STREQ(title->entryAt(title->find("font-size")).value.c_str(), "18");
    const swfcore::TextAttributeMap* a = sheet->findRule("a");
    ASSERT_NE(a, nullptr);
    // Blanks around the property name are dropped, but a value runs up to the brace and keeps its
    // trailing blank.
    EXPECT_STREQ(a->entryAt(a->find("color")).value.c_str(), "red ");
    EXPECT_EQ(sheet->findRule("p"), nullptr);
    // Each parse starts the rule table anew. The title and a pointers refer to rules of the old
    // table, so they must not be read from here on.
    sheet->parse(".other{color:#00ff00}");
    EXPECT_EQ(sheet->findRule("title"), nullptr);
    EXPECT_NE(sheet->findRule("other"), nullptr);
    EXPECT_STREQ(sheet->toString(), "[object StyleSheet]");
}

}  // namespace

namespace edit_text_images {

// A 4 x 2 DefineBitsLossless2 bitmap exported as "Pic" and the field
// itself exported as "Field" (a name that is not a bitmap).
const char* const kImageMovie = R"({"version": 8, "tags": [
    {"type": "font", "id": 1, "name": "Sans"},
    {"type": "lossless", "id": 3, "alpha": true, "format": 5, "width": 4, "height": 2,
     "data": [255, 1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3,
              255, 1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3]},
    {"type": "editText", "id": 5, "bounds": [0, 200, 0, 50], "font": 1, "html": true, "readOnly": true},
    {"type": "export", "entries": [[3, "Pic"], [5, "Field"]]},
    {"type": "place", "depth": 1, "id": 5},
    {"type": "frame"}]})";

TEST(EditTextImages, ExportedBitmapsComeBeforeTheHostsTextures)
{
    // The bitmap is 4 wide and 2 high, which is the size shown when the tag gives none. Width and
    // height attributes replace it, and left padding is added to the advance: 3 + 4 = 7. A shown
    // image stands in the text as one space.
    const struct {
        const char* html;
        bool shown;  // an image glyph of the exported bitmap
        float advance, height;
        const char* text;
    } cases[] = {
        {"<img src=\"Pic\">", true, 4.0f, 2.0f, " "},
        {"<img src=\"Pic\" width=\"10\" height=\"6\">", true, 10.0f, 6.0f, " "},
        {"<img src=\"Pic\" style=\"padding-left:3\">", true, 7.0f, 2.0f, " "},
        // Neither a bitmap export nor a texture the host knows.
        {"<img src=\"Field\">", false, 0.0f, 0.0f, ""},
        {"<img src=\"Missing\">", false, 0.0f, 0.0f, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        swftest::LoadedMovie movie(kImageMovie);
        swfcore::Character* character = movie.root()->getDisplayList().getCharacterAtDepth(1);
        ASSERT_TRUE(character != nullptr && character->is(37));
        auto* f = static_cast<swfcore::EditTextCharacter*>(character);
        f->setText(c.html, true);
        auto* exported = static_cast<swfcore::BitmapCharacterDef*>(movie.definition->getExportedResource("Pic"));
        ASSERT_NE(exported, nullptr);
        // Points into the field's records, so it holds only until the text is set again. With
        // several images the last would win; the rows here have at most one.
        const swfcore::TextGlyph* image = nullptr;
        for (const swfcore::TextRecord& r : f->getRecords()) {
            for (const swfcore::TextGlyph& g : r.glyphs) {
                if (g.kind == swfcore::TextGlyph::kInlineImage) {
                    image = &g;
                }
            }
        }
        EXPECT_STREQ(f->getText().c_str(), c.text);
        ASSERT_EQ(image != nullptr, c.shown);
        if (image != nullptr) {
            // The glyph must use the exported bitmap itself, not a copy of it.
            EXPECT_EQ(image->image.get(), exported->getBitmapInfo());
            EXPECT_FLOAT_EQ(image->advance, c.advance);
            // The y axis points down and the image rises from the baseline, so a height of 6 is
            // stored as -6.
            EXPECT_FLOAT_EQ(image->imageRect[2], -c.height);
        }
    }
}

}  // namespace edit_text_images
