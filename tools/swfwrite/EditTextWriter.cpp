/*
 * Encodes an editable text field: id, bounds, sixteen flags, then the optional values in a fixed
 * order. A reader finds each value only through its flag, so the flags and the later conditions
 * must test the same things. Sizes arrive in pixels and leave in twips.
 */
#include "EditTextWriter.h"

#include <cmath>

#include "BitWriter.h"

namespace swfwrite {

namespace {

int32_t twips(double pixels)
{
    return int32_t(std::lround(pixels * 20.0));
}

}  // namespace

std::vector<uint8_t> encode_edit_text(uint16_t id, const EditTextDescription& field)
{
    // Presence comes from the value itself here: a negative number means absent, so font id 0 and
    // a maximum length of 0 are still written.
    const bool hasFont = field.fontId >= 0;
    const bool hasFontClass = !field.fontClass.empty();
    const bool hasMaxLength = field.maxLength >= 0;
    BitWriter w;
    w.u16(id);
    w.rect(field.bounds[0], field.bounds[1], field.bounds[2], field.bounds[3]);
    w.align();
    // Sixteen flags, the first one in the top bit of the first byte.
    const bool flags[16] = {field.hasText,  field.wordWrap,  field.multiline, field.password,
                            field.readOnly, field.hasColor,  hasMaxLength,    hasFont,
                            hasFontClass,   field.autoSize,  field.hasLayout, field.noSelect,
                            field.border,   field.wasStatic, field.html,      field.useOutlines};
    for (bool flag : flags) {
        w.ub(flag ? 1 : 0, 1);
    }
    if (hasFont) {
        w.u16(uint32_t(field.fontId));
    }
    if (hasFontClass) {
        w.string(field.fontClass);
    }
    // One height serves both kinds of font reference and is written once even if both are set.
    if (hasFont || hasFontClass) {
        w.u16(uint32_t(twips(field.fontHeight)));
    }
    if (field.hasColor) {
        w.u8(field.color.r);
        w.u8(field.color.g);
        w.u8(field.color.b);
        w.u8(field.color.a);
    }
    if (hasMaxLength) {
        w.u16(uint32_t(field.maxLength));
    }
    if (field.hasLayout) {
        w.u8(field.align);
        w.u16(uint32_t(twips(field.leftMargin)));
        w.u16(uint32_t(twips(field.rightMargin)));
        // Indent and leading may be negative, and the casts keep their 16-bit pattern: -1 pixel is
        // -20 twips, written as 0xFFEC.
        w.u16(uint32_t(uint16_t(int16_t(twips(field.indent)))));
        w.u16(uint32_t(uint16_t(int16_t(twips(field.leading)))));
    }
    // The variable name has no flag, so an empty one still writes its terminating zero.
    w.string(field.variable);
    if (field.hasText) {
        w.string(field.text);
    }
    return w.data();
}

}  // namespace swfwrite
