/*
 * Holds the shared description of a text field and makes the field instances from it. A definition
 * is either read from a movie's tag by define_edit_text_loader, which registers it under its id,
 * or built with a plain size for script. The order of the reads in read() is the layout of the
 * tag, so a field that is not used must still be consumed. The font is looked up only when an
 * instance is created.
 */
#include "swfcore/text/EditTextCharacterDef.h"

#include <cstring>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/Stream.h"
#include "swfcore/swf/MovieDefinition.h"
#include "swfcore/text/EditTextCharacter.h"

namespace swfcore {

namespace {

}  // namespace

EditTextCharacterDef::EditTextCharacterDef(Player* player, int32_t id, MovieDefinition* definition)
    : CharacterDef(player, id), mDefinition(definition)
{
}

// Has no owning movie, so createCharacterInstance has no dictionary to search; the font made here
// serves instead.
EditTextCharacterDef::EditTextCharacterDef(Player* player, float width, float height)
    : CharacterDef(player, -1), mDefinition(nullptr)
{
    bounds.xMax = width;
    bounds.yMax = height;
    readOnly = true;
    void* memory = swf_new(sizeof(Font));
    if (memory != nullptr) {
        font = new (memory) Font(player, -1);
    }
}

void EditTextCharacterDef::read(Stream& in, int32_t, MovieDefinition*)
{
    bounds.read(in);
    in.align();
    // The first byte is the high one, so flag(0) tests 0x8000 and flag(15) tests 0x0001.
    const uint32_t flags = uint32_t(in.readU8()) << 8 | in.readU8();
    const auto flag = [flags](int bit) { return (flags & (0x8000u >> bit)) != 0; };
    const bool hasText = flag(0);
    wordWrap = flag(1);
    multiline = flag(2);
    password = flag(3);
    readOnly = flag(4);
    const bool hasTextColor = flag(5);
    const bool hasMaxLength = flag(6);
    const bool hasFont = flag(7);
    const bool hasFontClass = flag(8);
    autoSize = flag(9);
    const bool hasLayout = flag(10);
    noSelect = flag(11);
    border = flag(12);
    html = flag(14);
    useOutlines = flag(15);
    if (hasFont) {
        fontId = in.readU16();
    }
    // The class name is read and dropped only to bring the stream to the next field.
    if (hasFontClass) {
        String fontClass;
        in.readString(fontClass);
    }
    if (hasFont) {
        textHeight = float(in.readU16()) / kTwipsPerPixel;
    }
    if (hasTextColor) {
        textColor.readRGBA(in);
    }
    if (hasMaxLength) {
        maxLength = in.readU16();
    }
    if (hasLayout) {
        alignment = in.readU8();
        leftMargin = float(in.readU16()) / kTwipsPerPixel;
        rightMargin = float(in.readU16()) / kTwipsPerPixel;
        // Indent and leading are signed: 0xFFEC is read as -20 twips, where a plain unsigned read
        // would give 65516.
        indent = float(int16_t(in.readU16())) / kTwipsPerPixel;
        leading = float(int16_t(in.readU16())) / kTwipsPerPixel;
    }
    in.readString(variableName);
    if (hasText) {
        String text;
        in.readString(text);
        initialText = strip_initial_html(text);
    }
}

// The three bit reads add up to one whole byte (2 + 3 + 3), which leaves the floats at a byte
// boundary.
void EditTextCharacterDef::readCSMTextSettings(Stream& in)
{
    useFlashType = in.readUInt(2) != 0;
    gridFit = int32_t(in.readUInt(3));
    in.readUInt(3);
    thickness = in.readFloat();
    sharpness = in.readFloat();
    in.readU8();
}

Character* EditTextCharacterDef::createCharacterInstance(Character* parent, int32_t id)
{
    // The font found is kept in the definition and reused by later instances. A failed lookup is
    // only logged: the field is still created, and the next creation tries again.
    if (!font && mDefinition != nullptr) {
        CharacterDef* found = mDefinition->getFont(fontId);
        if (found != nullptr && found->is(Font::kFontId)) {
            font = static_cast<Font*>(found);
        } else {
            log_error("error: text style with undefined font; font_id = %d\n", int(fontId));
        }
    }
    void* memory = swf_new(sizeof(EditTextCharacter));
    return memory != nullptr ? new (memory) EditTextCharacter(getPlayer(), parent, this, id) : nullptr;
}

// Returns the text between the first closing tag and the nearest '>' before it: "<p><b>Hi</b></p>"
// gives "Hi". Text without "</", or with no '>' ahead of it, comes back whole.
String strip_initial_html(const String& text)
{
    const char* s = text.c_str();
    const char* close = std::strstr(s, "</");
    if (close == nullptr) {
        return text;
    }
    for (const char* p = close; p > s;) {
        --p;
        if (*p == '>') {
            return String(p + 1, int32_t(close - (p + 1)));
        }
    }
    return text;
}

void define_edit_text_loader(Stream& in, int32_t tagCode, MovieDefinition* definition)
{
    const int32_t id = in.readU16();
    void* memory = swf_new(sizeof(EditTextCharacterDef));
    if (memory == nullptr) {
        return;
    }
    // The reference keeps the definition alive while it is read and until it has been added to the
    // movie.
    StrongRef<EditTextCharacterDef> field(new (memory) EditTextCharacterDef(definition->getPlayer(), id, definition));
    field->read(in, tagCode, definition);
    definition->addCharacter(id, field.get());
}

}  // namespace swfcore
