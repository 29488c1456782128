#pragma once

#include "swfcore/script/ASObject.h"
#include "swfcore/script/FunctionCall.h"

namespace swfcore {

// A TextFormat object: a plain object holding only the members given to its
// constructor or set later; "setTextFormat" skips the ones that do not exist.
class TextFormatObject : public ASObject {
public:
    enum : int32_t { kTextFormatId = 40 };

    explicit TextFormatObject(Player* player) : ASObject(player) {}

    bool is(int32_t classId) const override { return classId == kTextFormatId || classId == 0; }

protected:
    ~TextFormatObject() override = default;
};

// The TextFormat constructor: argument i becomes the member named by the
// i-th TextFormat name (font, size, color, bold, italic, underline, url,
// target, align, leftMargin, rightMargin, indent, leading).
void as_global_textformat_ctor(const FunctionCall& call);
// "getTextFormat" of a text field: a new TextFormat of the field's values.
void get_text_format(const FunctionCall& call);
// "setTextFormat" of a text field with exactly one TextFormat object.
void as_textfield_set_text_format(const FunctionCall& call);
// The global "TextField": a new field of size 0 x 0; its member
// "StyleSheet" is the style sheet constructor.
void as_global_textfield(const FunctionCall& call);
// The StyleSheet constructor, and the methods "load" and "parseCSS" it
// gives every style sheet.
void stylesheet_constructor(const FunctionCall& call);
void stylesheet_add_methods(const FunctionCall& call);
void as_stylesheet_load(const FunctionCall& call);
void as_stylesheet_parse_css(const FunctionCall& call);

}  // namespace swfcore
