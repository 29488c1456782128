/*
 * Calls the script natives for text formats and style sheets as a script would, then checks what
 * they leave on fields, fonts and sheets. Arguments go onto an environment's stack, the native
 * answers through a result pointer, and the test reads that answer together with the object worked
 * on. The fixture's tests share its font and fields. The tests after them bring their own movie or
 * player, to show how a font name resolves through a movie's exports and which script class a
 * field gets.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "EditTextTestSupport.h"
#include "MovieTestSupport.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/ClassLibraryPackages.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/Player.h"
#include "swfcore/text/StyleSheet.h"
#include "swfcore/text/TextFormat.h"

namespace {

using swfcore::ASValue;

class EditTextFormat : public swftest::EditTextFixture {
protected:
    // Takes the arguments in script order and pushes them last to first, so the first one ends on
    // top of the stack, where firstArgIndex points. For {"Arial", 20} the 20 is pushed first and
    // "Arial" lies above it. With an empty list nargs is 0 and the index names no argument. The
    // environment lives for one call, so nothing carries over between calls.
    ASValue run(swfcore::NativeFunction native, swfcore::ASObject* self, std::vector<ASValue> args)
    {
        swfcore::ASEnvironment env(nullptr, 8);
        for (auto it = args.rbegin(); it != args.rend(); ++it) {
            env.push(*it);
        }
        // A native that writes no result leaves this default value, which is then what the caller
        // gets.
        ASValue result;
        swfcore::FunctionCall c;
        c.result = &result;
        c.thisObject = self;
        c.env = &env;
        c.nargs = int32_t(args.size());
        c.firstArgIndex = env.stack().size() - 1;
        native(c);
        return result;
    }
    // Names come back in the order of the candidate table, not in the order they were set, so
    // expected lists must follow the table. A member that exists but is undefined counts as
    // absent, and a member outside the table is never reported.
    std::vector<std::string> members(swfcore::ASObject* object)
    {
        std::vector<std::string> names;
        const char* candidates[] = {"font",        "size",   "color",   "bold",         "italic",
                                    "underline",   "url",    "target",  "align",        "leftMargin",
                                    "rightMargin", "indent", "leading", "letterSpacing"};
        for (const char* name : candidates) {
            ASValue v;
            if (object->getMemberByName(name, v) && !v.isUndefined()) {
                names.push_back(name);
            }
        }
        return names;
    }
};

TEST_F(EditTextFormat, ConstructorMakesOnlyTheGivenMembers)
{
    // No receiver is passed: the constructor makes the object itself and hands it back as the
    // result.
    const ASValue format = run(swfcore::as_global_textformat_ctor, nullptr, {ASValue("Arial"), ASValue(20.0)});
    ASSERT_NE(format.toObject(), nullptr);
    EXPECT_TRUE(format.toObject()->is(40));
    EXPECT_EQ(members(format.toObject()), (std::vector<std::string>{"font", "size"}));
}

TEST_F(EditTextFormat, ColourRoundTripsThroughGetAndSet)
{
    swfcore::EditTextCharacter* f = field(200.0f);
    f->textColor = swfcore::RGBA{255, 0, 0, 255};
    const ASValue format = run(swfcore::get_text_format, f, {});
    ASSERT_NE(format.toObject(), nullptr);
    ASValue color;
    format.toObject()->getMemberByName("color", color);
    // The colour comes back as one signed 32-bit number with alpha in the top byte, then red,
    // green and blue. Opaque red is 0xFFFF0000, which read as signed is 4294901760 - 4294967296 =
    // -65536.
    EXPECT_EQ(color.toNumber(), -65536.0);
    ASValue align;
    format.toObject()->getMemberByName("align", align);
    swfcore::String scratch;
    EXPECT_STREQ(align.toString(scratch).c_str(), "left");

    // The field turns blue after the format was read. Red coming back below shows that the format
    // holds its own copy of the colour and does not follow the field.
    f->textColor = swfcore::RGBA{0, 0, 255, 255};
    run(swfcore::as_textfield_set_text_format, f, {format});
    EXPECT_EQ(f->textColor.r, 255);
    EXPECT_EQ(f->textColor.b, 0);
    // Same font name and style: the field keeps its font object.
    EXPECT_EQ(f->font.get(), font.get());

    // The third argument is undefined, so no colour is given, and the fourth asks for bold. Bold
    // differs from the field's present font, so this time the field must move to another font
    // object of the same name.
    const ASValue bigger =
        run(swfcore::as_global_textformat_ctor, nullptr, {ASValue("Sans"), ASValue(30.0), ASValue(), ASValue(true)});
    run(swfcore::as_textfield_set_text_format, f, {bigger});
    EXPECT_FLOAT_EQ(f->textHeight, 30.0f);
    EXPECT_NE(f->font.get(), font.get());
    EXPECT_TRUE(f->font->isBold());
    EXPECT_STREQ(f->font->getName().c_str(), "Sans");
    // Anything but one TextFormat does nothing.
    run(swfcore::as_textfield_set_text_format, f, {ASValue(3.0)});
    EXPECT_FLOAT_EQ(f->textHeight, 30.0f);
}

TEST_F(EditTextFormat, StyleSheetMethodsParseAndLoad)
{
    const ASValue made = run(swfcore::stylesheet_constructor, nullptr, {});
    ASSERT_NE(made.toObject(), nullptr);
    auto* sheet = static_cast<swfcore::StyleSheet*>(made.toObject());
    ASSERT_TRUE(sheet->is(41));
    // The rule is stored without its leading dot: ".a" in the sheet is found as "a".
    EXPECT_TRUE(run(swfcore::as_stylesheet_parse_css, sheet, {ASValue(".a{color:#00ff00}")}).toBool());
    EXPECT_NE(sheet->findRule("a"), nullptr);
    // Wrong receivers and counts: parseCSS still answers true, load false.
    EXPECT_TRUE(run(swfcore::as_stylesheet_parse_css, nullptr, {}).toBool());
    EXPECT_FALSE(run(swfcore::as_stylesheet_load, sheet, {}).toBool());

    // The sheet is written to a real file, and its bytes are then entered in the host's table
    // under the same path that the script passes. The file has to be closed before it is read
    // back, or buffered text could be missing from those bytes.
    const std::string path = testing::TempDir() + "edit_text_sheet.css";
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs(".loaded { font-size:30; }", out);
    std::fclose(out);
    host.files[path] = swftest::file_bytes(path);
    EXPECT_TRUE(run(swfcore::as_stylesheet_load, sheet, {ASValue(path.c_str())}).toBool());
    // A successful load replaces the rules parsed before it and does not add to them.
    EXPECT_EQ(sheet->findRule("a"), nullptr);
    EXPECT_NE(sheet->findRule("loaded"), nullptr);
    EXPECT_FALSE(run(swfcore::as_stylesheet_load, sheet, {ASValue("/nonexistent/x.css")}).toBool());
}

}  // namespace

namespace {

// Font id 2 is exported as "Headline" while the field starts with font 1. The format names the
// export, and the field must end up with that very definition, not with a new font of the same
// name.
TEST(EditTextFormatMovie, AnExportedFontNameSelectsThatFontObject)
{
    swftest::LoadedMovie movie(R"({"version": 8, "tags": [
        {"type": "font", "id": 1, "name": "Sans"},
        {"type": "font", "id": 2, "name": "Serif"},
        {"type": "export", "entries": [[2, "Headline"]]},
        {"type": "editText", "id": 5, "bounds": [0, 100, 0, 20], "font": 1, "text": "x"},
        {"type": "place", "depth": 1, "id": 5},
        {"type": "frame"}]})");
    swfcore::Character* c = movie.root()->getDisplayList().getCharacterAtDepth(1);
    // The type is checked before the cast, because static_cast would accept any character without
    // complaint.
    ASSERT_TRUE(c != nullptr && c->is(37));
    auto* f = static_cast<swfcore::EditTextCharacter*>(c);
    auto format = swftest::make_object<swfcore::TextFormatObject>(&movie.player);
    format->setMemberByName("font", ASValue("Headline"));
    format->setMemberByName("italic", ASValue(true));
    f->applyTextFormat(format.get());
    swfcore::CharacterDef* exported = movie.definition->getExportedResource("Headline");
    ASSERT_NE(exported, nullptr);
    // Both sides are compared as CharacterDef pointers, so equality means one and the same object.
    EXPECT_EQ(static_cast<swfcore::CharacterDef*>(f->font.get()), exported);
    // The found font is changed in place.
    EXPECT_TRUE(f->font->isItalic());
    // The font tag calls this font "Serif"; after the format is applied it answers to the name the
    // format asked for.
    EXPECT_STREQ(f->font->getName().c_str(), "Headline");
}

}  // namespace

namespace {

TEST(EditTextClasses, FlashTextMakesFieldsAndStyleSheets)
{
    // Declared before the player, so that the player is destroyed first, while the library is
    // still up. The test below keeps the same order.
    swftest::ScopedLibrary library;
    swfcore::Player player;
    swfcore::ASPackage* text = swfcore::register_flash_text_package(&player);
    ASSERT_NE(text, nullptr);
    swfcore::ASClass* field = text->findClass(swfcore::String("TextField"), false);
    swfcore::ASClass* sheet = text->findClass(swfcore::String("StyleSheet"), false);
    ASSERT_NE(field, nullptr);
    ASSERT_NE(sheet, nullptr);
    swfcore::StrongRef<swfcore::ASObject> madeField(field->createInstance(&player));
    ASSERT_NE(madeField.get(), nullptr);
    EXPECT_TRUE(madeField->is(37));
    swfcore::StrongRef<swfcore::ASObject> madeSheet(sheet->createInstance(&player));
    ASSERT_NE(madeSheet.get(), nullptr);
    EXPECT_TRUE(madeSheet->is(41));
}

TEST(EditTextClasses, FieldsOfActionScript3MoviesAreTextFields)
{
    // The first two rows reach an ActionScript 3 field by two routes, through the class and
    // through a definition, and expect the same class from both. The last row makes a field from a
    // definition with ActionScript 3 off.
    const struct {
        bool as3;
        bool byFactory;  // else a definition's instance, as the timeline makes
        const char* qualified;
    } cases[] = {
        {true, true, "flash.text.TextField"},
        {true, false, "flash.text.TextField"},
        {false, false, ""},
    };
    for (const auto& c : cases) {
        // Labels a failure with the two flags as digits: "10" is an ActionScript 3 field made from
        // a definition.
        SCOPED_TRACE(std::to_string(c.as3) + std::to_string(c.byFactory));
        swftest::ScopedLibrary library;
        swfcore::Player player;
        player.setAS3(c.as3);
        swfcore::StrongRef<swfcore::ASObject> made;
        if (c.byFactory) {
            // No package is registered by hand here, unlike in the test above: the player's own
            // registry has to find the class from package and name.
            swfcore::ASClass* field = player.getClassRegistry().lookupClass(swfcore::String("flash.text"),
                                                                            swfcore::String("TextField"), false);
            ASSERT_NE(field, nullptr);
            made = field->createInstance(&player);
        } else {
            auto definition = swftest::make_object<swfcore::EditTextCharacterDef>(&player, 10.0f, 10.0f);
            made = definition->createCharacterInstance(nullptr, 1);
        }
        ASSERT_NE(made.get(), nullptr);
        swfcore::String name;
        // An instance may have no script class, so the class is checked before it is asked for its
        // name.
        if (made->getClass() != nullptr) {
            made->getClass()->getQualifiedName(name);
        }
        EXPECT_STREQ(name.c_str(), c.qualified);
    }
}

}  // namespace
