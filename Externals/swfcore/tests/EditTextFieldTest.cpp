/*
 * Checks the behaviour of live text fields: binding to a variable of the parent, script members
 * and methods, access through handles, and keyboard editing. EditTextField builds fields, either
 * free or bound to a variable of a parent container, and can call script methods on them the way
 * the interpreter would. EditTextInput adds editable, focused fields that are driven with made-up
 * keyDown events. Tests then compare the text, cursor, records and bound variable. Fields are
 * handed out as raw pointers, valid as long as the fixture holds its references.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DisplayTestSupport.h"
#include "EditTextTestSupport.h"
#include "swfcore/builtins/Geometry.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASFunction.h"
#include "swfcore/script/ASKeyboardEvent.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/FunctionCall.h"
#include "zkf/input/InputManager.h"
#include "zkf/input/Keyboard.h"

namespace {

using Def = swfcore::EditTextCharacterDef;
using swfcore::ASValue;

class EditTextField : public swftest::EditTextFixture {
protected:
    void TearDown() override
    {
        // The parent is released before the base fixture tears down what it was built on.
        parent = nullptr;
        EditTextFixture::TearDown();
    }
    // A field bound to the variable `name` of a parent container.
    swfcore::EditTextCharacter* bound(const char* name, const char* initial = "")
    {
        parent = swftest::make_container(nullptr, "parent");
        auto definition = swftest::make_object<Def>(static_cast<swfcore::Player*>(nullptr), 200.0f, 40.0f);
        definition->font = font;
        definition->variableName = name;
        definition->initialText = initial;
        // The fixture keeps references to the definition and the field, so the raw pointer
        // returned below stays valid after the local references are gone.
        definitions.push_back(definition);
        swfcore::StrongRef<swfcore::Character> made(definition->createCharacterInstance(parent.get(), 1));
        fields.push_back(made);
        return static_cast<swfcore::EditTextCharacter*>(made.get());
    }
    std::string variable(const char* name)
    {
        ASValue value;
        parent->getMemberByName(name, value);
        swfcore::String scratch;
        // The characters are copied into the std::string before scratch is destroyed.
        return value.toString(scratch).c_str();
    }
    // Calls a text-field method with the arguments given.
    ASValue call(swfcore::EditTextCharacter* f, const char* name, std::vector<ASValue> args)
    {
        ASValue method;
        EXPECT_TRUE(f->getMember(name, method)) << name;
        swfcore::ASEnvironment env(nullptr, 8);
        // Arguments go on the stack last to first, so the first one ends on top. For two arguments
        // the second sits at index 0 and the first at index 1, which is the firstArgIndex passed
        // below; later arguments lie at lower indices.
        for (auto it = args.rbegin(); it != args.rend(); ++it) {
            env.push(*it);
        }
        ASValue result;
        swfcore::FunctionCall c;
        c.result = &result;
        c.thisObject = f;
        c.env = &env;
        c.nargs = int32_t(args.size());
        c.firstArgIndex = env.stack().size() - 1;
        static_cast<swfcore::ASFunction*>(method.toObject())->call(c);
        return result;
    }

    swfcore::StrongRef<swftest::TestContainer> parent;
};

TEST_F(EditTextField, BoundVariablesAreWrittenAndPolled)
{
    swfcore::EditTextCharacter* f = bound("score", "10");
    // No value yet: the initial text is written into the variable.
    EXPECT_EQ(variable("score"), "10");
    parent->setMemberByName("score", ASValue("25"));
    // A change made from outside shows up in the field on its next advance; no time has to pass.
    f->advance(0.0f);
    EXPECT_STREQ(f->getText().c_str(), "25");
    f->setText("30", false);
    EXPECT_EQ(variable("score"), "30");

    // Setting the current value again lays nothing out but writes the variable.
    const int32_t records = f->getRecords().size();
    // Set directly, the new colour would reach the records only through a new layout. Red staying
    // 0 below proves that none took place.
    f->textColor = swfcore::RGBA{255, 0, 0, 255};
    // The variable is overwritten with something other than "30", so finding "30" in it afterwards
    // shows that setText wrote it even though the text did not change.
    parent->setMemberByName("score", ASValue(static_cast<swfcore::ASObject*>(f)));
    f->setText("30", false);
    EXPECT_EQ(f->getRecords().size(), records);
    EXPECT_EQ(f->getRecords()[0].color.r, 0);
    EXPECT_EQ(variable("score"), "30");
}

TEST_F(EditTextField, MembersReadAndWrite)
{
    swfcore::EditTextCharacter* a = field(200.0f);
    swfcore::EditTextCharacter* b = field(200.0f);
    ASValue v;
    a->setStandardMember(26, ASValue(double(0x123456)));
    a->getStandardMember(26, v);
    EXPECT_EQ(v.toNumber(), double(0x123456));
    // The value written holds only red, green and blue; the text stays opaque.
    EXPECT_EQ(a->textColor.a, 255);
    a->setStandardMember(32, ASValue(double(0xff00ff)));
    a->getStandardMember(32, v);
    EXPECT_EQ(v.toNumber(), double(0xff00ff));

    // The border belongs to the definition; fields of other definitions keep theirs.
    a->setStandardMember(27, ASValue(true));
    a->getStandardMember(27, v);
    EXPECT_TRUE(v.toBool());
    b->getStandardMember(27, v);
    EXPECT_FALSE(v.toBool());

    // type: "other" changes nothing.
    swfcore::String scratch;
    a->getStandardMember(31, v);
    EXPECT_STREQ(v.toString(scratch).c_str(), "dynamic");
    a->setStandardMember(31, ASValue("input"));
    a->setStandardMember(31, ASValue("other"));
    a->getStandardMember(31, v);
    EXPECT_STREQ(v.toString(scratch).c_str(), "input");

    a->setStandardMember(56, ASValue(int32_t(4)));
    a->getStandardMember(56, v);
    EXPECT_EQ(v.toInt(), 4);
    a->setStandardMember(58, ASValue("A-Z"));
    a->getStandardMember(58, v);
    EXPECT_STREQ(v.toString(scratch).c_str(), "A-Z");

    // This is switched on before the text is set. The text with one line break then reads back as
    // 2 lines.
    a->setStandardMember(28, ASValue(true));
    a->setText("one\ntwo", false);
    a->getStandardMember(59, v);
    EXPECT_EQ(v.toInt(), 2);
    // Writing this member resizes the field: its right edge moves to 50.
    a->setStandardMember(8, ASValue(50.0));
    EXPECT_FLOAT_EQ(a->bounds.xMax, 50.0f);
}

TEST_F(EditTextField, HandlesReachTheField)
{
    swfcore::EditTextCharacter* f = field(300.0f);
    swfcore::CharacterHandle handle;
    f->getHandle(handle);
    ASSERT_TRUE(handle.isEditText());
    handle.setText("plain");
    EXPECT_STREQ(f->getText().c_str(), "plain");
    // Setting HTML also switches the field to HTML mode, while getText gives the visible text
    // without tags.
    handle.setHtmlText("<b>bold</b>");
    EXPECT_TRUE(f->isHtml());
    EXPECT_STREQ(f->getText().c_str(), "bold");
}

TEST_F(EditTextField, AppendTextAndLineText)
{
    swfcore::EditTextCharacter* f = field(300.0f, 100.0f, [](Def& d) { d.multiline = true; });
    f->setText("ab", false);
    call(f, "appendText", {ASValue("\ncd")});
    EXPECT_STREQ(f->getText().c_str(), "ab\ncd");
    swfcore::String scratch;
    EXPECT_STREQ(call(f, "getLineText", {ASValue(int32_t(1))}).toString(scratch).c_str(), "cd");
    EXPECT_STREQ(call(f, "getLineText", {ASValue(int32_t(2))}).toString(scratch).c_str(), "");
    const ASValue rect = call(f, "getCharBoundaries", {ASValue(int32_t(0))});
    ASSERT_NE(rect.toObject(), nullptr);
    ASValue width;
    rect.toObject()->getMemberByName("width", width);
    // The width of one character's box is its advance in the font, within a small rounding margin.
    EXPECT_NEAR(width.toNumber(), advance('a'), 0.01);
    // A geometry Rectangle holding the bounds in the field's pixels.
    auto* held = swfcore::as_cast<swfcore::ASRectangle::kRectangleId, swfcore::ASRectangle>(rect.toObject());
    ASSERT_NE(held, nullptr);
    const swfcore::Rect bounds = f->getCharBoundaries(0);
    EXPECT_FLOAT_EQ(held->rect.xMin, bounds.xMin);
    EXPECT_FLOAT_EQ(held->rect.xMax, bounds.xMax);
    EXPECT_FLOAT_EQ(held->rect.yMin, bounds.yMin);
    EXPECT_FLOAT_EQ(held->rect.yMax, bounds.yMax);
    EXPECT_GT(held->rect.yMax - held->rect.yMin, 1.0f);

    f->setText("<b>x</b>", true);
    // On an HTML field the argument is appended as markup, not as literal characters.
    call(f, "appendText", {ASValue("<i>y</i>")});
    EXPECT_STREQ(f->getHtmlText().c_str(), "<b>x</b><i>y</i>");
}

// A keyDown event of the given key and character codes.
swfcore::StrongRef<swfcore::ASKeyboardEvent> key(int32_t keyCode, int32_t charCode = 0)
{
    // Callers pass key(...).get() straight to onKeyDown. The temporary reference lives until the
    // end of that statement, so the event outlasts the call. Typed characters use key code 0,
    // editing keys use character code 0.
    auto event = swftest::make_object<swfcore::ASKeyboardEvent>(static_cast<swfcore::Player*>(nullptr));
    event->setType("keyDown");
    event->keyCode = keyCode;
    event->charCode = charCode;
    return event;
}

class EditTextInput : public EditTextField {
protected:
    swfcore::EditTextCharacter* input(const char* text, bool multiline = false)
    {
        // The field must be made editable before onFocusIn, because read-only fields refuse the
        // focus. Tests start with the cursor behind the last character, at 3 for "abc".
        swfcore::EditTextCharacter* f = field(300.0f, 100.0f, [multiline](Def& d) {
            d.readOnly = false;
            d.multiline = multiline;
        });
        f->setText(text, false);
        f->onFocusIn();
        return f;
    }
    zkf::Keyboard* keyboard()
    {
        zkf::InputManager* input = zkf::InputManager::GetInstance();
        // Null when no input manager exists, so callers have to check.
        return input != nullptr ? input->GetKeyboard(0) : nullptr;
    }
};

TEST_F(EditTextInput, MaxCharsRefusesTypingButNotDeleting)
{
    swfcore::EditTextCharacter* f = input("abc");
    f->maxChars = 3;
    EXPECT_EQ(f->getCursor(), 3);
    // The field is full at 3 characters, so the typed d is dropped. Key 54 then deletes before the
    // cursor, giving "ab"; 89 moves to the start and 88 deletes after the cursor, giving "b". With
    // room again, x goes in at the start and the cursor ends at 1.
    f->onKeyDown(key(0, 'd').get());
    EXPECT_STREQ(f->getText().c_str(), "abc");
    f->onKeyDown(key(54).get());
    EXPECT_STREQ(f->getText().c_str(), "ab");
    f->onKeyDown(key(89).get());
    f->onKeyDown(key(88).get());
    EXPECT_STREQ(f->getText().c_str(), "b");
    f->onKeyDown(key(0, 'x').get());
    EXPECT_STREQ(f->getText().c_str(), "xb");
    EXPECT_EQ(f->getCursor(), 1);
}

TEST_F(EditTextInput, RestrictTable)
{
    // Ranges are case-sensitive, and a leading ^ allows everything except what follows. In the
    // last row the field sees a\-z: the escaped hyphen is a plain character, so only a, - and z
    // pass, while b and the backslash do not.
    const struct {
        const char* restrict;
        const char* allowed;
        const char* refused;
    } cases[] = {
        {"A-Z", "AMZ", "az0-"},
        {"^a", "bZ0-", "a"},
        {"^0-9", "aZ-", "059"},
        {"a\\-z", "a-z", "bA\\"},
    };
    swfcore::EditTextCharacter* f = input("");
    for (const auto& c : cases) {
        f->restrict = ASValue(c.restrict);
        for (const char* p = c.allowed; *p != 0; ++p) {
            EXPECT_TRUE(f->isCharAllowed(uint16_t(*p))) << c.restrict << " " << *p;
        }
        for (const char* p = c.refused; *p != 0; ++p) {
            EXPECT_FALSE(f->isCharAllowed(uint16_t(*p))) << c.restrict << " " << *p;
        }
    }
    // A null object means no restriction at all.
    f->restrict = ASValue(static_cast<swfcore::ASObject*>(nullptr));
    EXPECT_TRUE(f->isCharAllowed('a'));
}

TEST_F(EditTextInput, EnterArrowsAndFocus)
{
    swfcore::EditTextCharacter* multi = input("ab", true);
    // Key 39 moves the cursor from 2 to 1, and key 55 inserts a line break there. The text becomes
    // "a\nb" with the cursor behind the break, at 2.
    multi->onKeyDown(key(39).get());
    multi->onKeyDown(key(55).get());
    EXPECT_STREQ(multi->getText().c_str(), "a\nb");
    EXPECT_EQ(multi->getCursor(), 2);

    swfcore::EditTextCharacter* single = input("ab");
    EXPECT_TRUE(single->focused);
    // In a single-line field the same key gives up the focus and leaves the text alone.
    single->onKeyDown(key(55).get());
    EXPECT_FALSE(single->focused);
    EXPECT_STREQ(single->getText().c_str(), "ab");

    // Arrows at the ends keep the cursor.
    swfcore::EditTextCharacter* f = input("ab");
    f->onKeyDown(key(37).get());
    EXPECT_EQ(f->getCursor(), 2);
    f->onKeyDown(key(89).get());
    f->onKeyDown(key(39).get());
    EXPECT_EQ(f->getCursor(), 0);
    // At cursor 0 the caret stands where the first record starts.
    EXPECT_FLOAT_EQ(f->getCaretX(), f->getRecords()[0].x);

    // Read-only fields never take the focus.
    swfcore::EditTextCharacter* dynamic = field(100.0f);
    EXPECT_FALSE(dynamic->canReceiveFocus());
    dynamic->onFocusIn();
    EXPECT_FALSE(dynamic->focused);
}

TEST_F(EditTextInput, EditsAreStoredAsPlainText)
{
    swfcore::EditTextCharacter* f = input("");
    f->setText("<b>A</b>", true);
    // The edit turns HTML mode off, and the result is "z", not "Az": the A from the markup is not
    // carried over.
    f->onKeyDown(key(0, 'z').get());
    EXPECT_FALSE(f->isHtml());
    EXPECT_STREQ(f->getText().c_str(), "z");
}

TEST_F(EditTextInput, KeyboardFlagBufferAndCounter)
{
    std::unique_ptr<zkf::InputManager> manager;
    // A manager is created only if none exists yet. The local pointer owns it for the length of
    // the test, and the keyboard fetched below depends on it.
    if (zkf::InputManager::GetInstance() == nullptr) {
        manager = std::make_unique<zkf::InputManager>();
    }
    zkf::Keyboard* k = keyboard();
    ASSERT_NE(k, nullptr);
    swfcore::EditTextCharacter* f = input("ab");
    EXPECT_TRUE(k->IsTextInputActive());
    const uint32_t before = k->GetTextInputCounter();
    // Set after the text, the restriction does not remove the b that is already there; it only
    // affects new input.
    f->restrict = ASValue("a");
    f->onKeyDown(key(0, 'q').get());
    // The q is refused, but the key press still counts once, and the keyboard's buffer holds the
    // field's unchanged text.
    EXPECT_EQ(k->GetTextInputCounter(), before + 1);
    EXPECT_EQ(k->GetTextInput(), L"ab");
    // Losing the focus switches the keyboard's text input off again.
    f->onFocusOut();
    EXPECT_FALSE(k->IsTextInputActive());
}

}  // namespace
