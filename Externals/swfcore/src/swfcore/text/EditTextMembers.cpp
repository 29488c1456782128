// The script face of an edit text field: its standard members and the
// methods of the text-field table.

#include "swfcore/builtins/Geometry.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/text/EditTextCharacter.h"
#include "swfcore/text/TextFormat.h"

namespace swfcore {

namespace {

// The indices by which getStandardMember and setStandardMember are called. Some work in one
// direction only: kNumLines is only read here, while kWidth, kHeight and kLeading are only
// written, with the other direction left to Character.
enum Member : int32_t {
    kWidth = 8,
    kHeight = 9,
    kText = 22,
    kHtmlText = 23,
    kTextWidth = 24,
    kTextHeight = 25,
    kTextColor = 26,
    kBorder = 27,
    kMultiline = 28,
    kWordWrap = 29,
    kLeading = 30,
    kType = 31,
    kBackgroundColor = 32,
    kStyleSheet = 55,
    kMaxChars = 56,
    kDisplayAsPassword = 57,
    kRestrict = 58,
    kNumLines = 59,
};

// Packs red, green and blue into one number and leaves alpha out: 255, 128, 0 gives 16744448,
// which is 0xFF8000.
double color_number(const RGBA& c)
{
    return double(c.r) * 65536.0 + double(c.g) * 256.0 + double(c.b);
}

// The reverse of color_number. Bits above the lower 24 are dropped and alpha becomes 255, so a
// colour set from script is opaque.
RGBA color_from(const ASValue& value)
{
    const uint32_t v = uint32_t(value.toInt());
    return RGBA{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), 255};
}

// Sets the joined text as a whole instead of laying out only the addition. A field that holds HTML
// gets the addition joined to its markup, so tags in the new part count as well; otherwise both
// parts are plain text.
void as_textfield_append_text(const FunctionCall& call)
{
    EditTextCharacter* f = as_edit_text(call.thisObject);
    if (f == nullptr || call.nargs < 1) {
        return;
    }
    String scratch;
    const String& more = call.arg(0).toString(scratch);
    if (f->getHtmlText().length() > 0 && f->isHtml()) {
        String html = f->getHtmlText();
        html.append(more.c_str());
        f->setText(html.c_str(), true);
        return;
    }
    String text = f->getText();
    text.append(more.c_str());
    f->setText(text.c_str(), false);
}

void as_textfield_get_char_boundaries(const FunctionCall& call)
{
    EditTextCharacter* f = as_edit_text(call.thisObject);
    if (f == nullptr || call.result == nullptr) {
        return;
    }
    // The laid-out records are in pixels, the unit a Rectangle holds, so the
    // bounds are stored as they are.
    const StrongRef<ASObject> made = makeRectangle(f->getPlayer());
    auto* rectangle = as_cast<ASRectangle::kRectangleId, ASRectangle>(made.get());
    if (rectangle == nullptr) {
        return;
    }
    // Without an argument the first character is measured.
    rectangle->rect = f->getCharBoundaries(call.nargs > 0 ? call.arg(0).toInt() : 0);
    call.result->setObject(rectangle);
}

// Returns the part of the text that one laid-out line covers. A missing argument becomes -1 and,
// like any index outside the lines, yields an empty string rather than leaving the result unset.
void as_textfield_get_line_text(const FunctionCall& call)
{
    EditTextCharacter* f = as_edit_text(call.thisObject);
    if (f == nullptr || call.result == nullptr) {
        return;
    }
    const int32_t index = call.nargs > 0 ? call.arg(0).toInt() : -1;
    if (index < 0 || index >= f->getLines().size()) {
        call.result->setString("");
        return;
    }
    const TextLine& line = f->getLines()[index];
    String part;
    // The end is exclusive: a line with start 12 and count 5 takes positions 12 to 16.
    f->getText().substringUtf8(part, line.start, line.start + line.count);
    call.result->setString(part);
}

}  // namespace

// Fills the table shared by all text fields. getMember relies on "appendText" being among the
// names, since it takes that entry as the sign that the table is filled.
void register_edit_text_methods()
{
    const struct {
        const char* name;
        NativeFunction callback;
    } methods[] = {
        {"appendText", as_textfield_append_text},    {"getCharBoundaries", as_textfield_get_char_boundaries},
        {"getLineText", as_textfield_get_line_text}, {"setTextFormat", as_textfield_set_text_format},
        {"getTextFormat", get_text_format},
    };
    for (const auto& m : methods) {
        ASValue value;
        value.setNativeFunction(m.callback);
        add_builtin_method(kEditTextMethods, m.name, value);
    }
}

bool EditTextCharacter::getMember(const String& name, ASValue& result)
{
    // Filled on first use rather than with the other tables at start-up:
    // a library that never makes a text field keeps its heaps untouched.
    if (!get_builtin_method(kEditTextMethods, String("appendText"), nullptr)) {
        register_edit_text_methods();
    }
    // The methods are looked up before the members of Character, so a member there with the same
    // name is hidden.
    if (get_builtin_method(kEditTextMethods, name, &result)) {
        return true;
    }
    return Character::getMember(name, result);
}

const char* EditTextCharacter::toString()
{
    return getText().c_str();
}

void EditTextCharacter::advance(float)
{
    getText();
}

// Returns true when the index was handled here and passes the rest to Character. Text size and
// line count come from the last layout, so they describe the text as it was last formatted.
bool EditTextCharacter::getStandardMember(int32_t index, ASValue& result)
{
    switch (index) {
    case kText:
        result.setString(getText());
        return true;
    case kHtmlText:
        result.setString(mHtmlText);
        return true;
    case kTextWidth:
        result.setNumber(double(mTextBounds.xMax - mTextBounds.xMin));
        return true;
    case kTextHeight:
        result.setNumber(double(mTextBounds.yMax - mTextBounds.yMin));
        return true;
    case kTextColor:
        result.setNumber(color_number(textColor));
        return true;
    case kBorder:
        // A field without a definition reports no border, and setting one on it has no effect.
        result.setBool(mDefinition && mDefinition->border);
        return true;
    case kMultiline:
        result.setBool(multiline);
        return true;
    case kWordWrap:
        result.setBool(wordWrap);
        return true;
    case kType:
        result.setString(readOnly ? "dynamic" : "input");
        return true;
    case kBackgroundColor:
        result.setNumber(color_number(backgroundColor));
        return true;
    case kStyleSheet:
        result.setObject(styleSheet.get());
        return true;
    case kMaxChars:
        result.setNumber(double(maxChars));
        return true;
    case kDisplayAsPassword:
        result.setBool(displayAsPassword);
        return true;
    case kRestrict:
        result = restrict;
        return true;
    case kNumLines:
        result.setNumber(double(mLines.size()));
        return true;
    default:
        return Character::getStandardMember(index, result);
    }
}

// Cases that leave the switch by break change something the layout depends on, or are treated so,
// and end in formatText. Cases that return early skip it: the text cases hand over to setText,
// while type and restrict only store their value. A new case has to choose between the two.
bool EditTextCharacter::setStandardMember(int32_t index, const ASValue& value)
{
    String scratch;
    switch (index) {
    case kWidth:
        // Only the right edge moves, so the field keeps its left edge; the height case likewise
        // keeps the top.
        bounds.xMax = bounds.xMin + float(value.toNumber());
        break;
    case kHeight:
        bounds.yMax = bounds.yMin + float(value.toNumber());
        break;
    case kText:
        setText(value.toString(scratch).c_str(), false);
        return true;
    case kHtmlText:
        setText(value.toString(scratch).c_str(), true);
        return true;
    case kTextColor:
        textColor = color_from(value);
        break;
    case kBorder:
        if (mDefinition) {
            mDefinition->border = value.toBool();
        }
        break;
    case kMultiline:
        multiline = value.toBool();
        break;
    case kWordWrap:
        wordWrap = value.toBool();
        break;
    case kLeading:
        leading = float(value.toNumber());
        break;
    case kType: {
        const String& type = value.toString(scratch);
        // Any other string leaves the field as it was.
        if (type.equals("input")) {
            readOnly = false;
        } else if (type.equals("dynamic")) {
            readOnly = true;
        }
        return true;
    }
    case kBackgroundColor:
        backgroundColor = color_from(value);
        break;
    case kStyleSheet: {
        ASObject* sheet = value.toObject();
        styleSheet =
            sheet != nullptr && sheet->is(StyleSheet::kStyleSheetId) ? static_cast<StyleSheet*>(sheet) : nullptr;
        break;
    }
    case kMaxChars:
        // Text already longer than the new limit is not cut here; onKeyDown only refuses further
        // input, and 0 lifts the limit.
        maxChars = value.toInt();
        break;
    case kDisplayAsPassword:
        displayAsPassword = value.toBool();
        break;
    case kRestrict:
        // Kept as the raw script value and read anew by isCharAllowed for each typed character, so
        // a new value applies from the next key and null lifts the restriction.
        restrict = value;
        return true;
    default:
        return Character::setStandardMember(index, value);
    }
    formatText();
    return true;
}

}  // namespace swfcore
