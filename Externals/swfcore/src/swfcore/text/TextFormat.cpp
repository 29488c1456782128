/*
 * Gives scripts their text format, text field and style sheet natives. Format objects are filled
 * by position in make_text_format; their members are then read by name into a field's layout
 * values, or overwritten from the field's current state. The style sheet natives find their sheet
 * through the call's this object, so the constructor has to bind the new sheet as this before it
 * can attach methods. New objects stay in a StrongRef while they are set up and reach the script
 * through call.result.
 */
#include "swfcore/text/TextFormat.h"

#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/Constants.h"
#include "swfcore/core/FileStream.h"
#include "swfcore/core/MemBuf.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/MovieDefinition.h"
#include "swfcore/text/EditTextCharacter.h"
#include "swfcore/text/StyleSheet.h"

namespace swfcore {

namespace {

// The position in this table is the alignment number kept in a field, so "center" is 2 in both
// directions. The loop and the range check below count on four entries.
constexpr const char* kAlignNames[] = {"left", "right", "center", "justify"};

// The class id is tested before the cast, so a null this and an object of another kind both come
// back as null, and callers need only one check.
StyleSheet* sheet_of(const FunctionCall& call)
{
    ASObject* self = call.thisObject;
    return self != nullptr && self->is(StyleSheet::kStyleSheetId) ? static_cast<StyleSheet*>(self) : nullptr;
}

// Arguments are matched to member names by position. Those past kTextFormatNameCount are dropped,
// and a name without an argument is not set here. A failed allocation gives an empty reference.
StrongRef<TextFormatObject> make_text_format(const FunctionCall& call)
{
    void* memory = swf_new(sizeof(TextFormatObject));
    if (memory == nullptr) {
        return StrongRef<TextFormatObject>();
    }
    StrongRef<TextFormatObject> format(new (memory) TextFormatObject(call.player()));
    for (int32_t i = 0; i < call.nargs && i < kTextFormatNameCount; ++i) {
        format->setMemberByName(get_text_format_name(i), call.arg(i));
    }
    return format;
}

ASValue native(NativeFunction callback)
{
    ASValue value;
    value.setNativeFunction(callback);
    return value;
}

}  // namespace

void as_global_textformat_ctor(const FunctionCall& call)
{
    StrongRef<TextFormatObject> format = make_text_format(call);
    if (call.result != nullptr) {
        call.result->setObject(format.get());
    }
}

// Only members that are present and defined change the field; the rest keep their values. All
// reads share one v, so each value must be used before the next has() overwrites it.
void EditTextCharacter::applyTextFormat(ASObject* format)
{
    ASValue v;
    const auto has = [format, &v](const char* name) { return format->getMemberByName(name, v) && !v.isUndefined(); };
    if (has("leftMargin")) {
        leftMargin = float(v.toNumber());
    }
    if (has("indent")) {
        indent = float(v.toNumber());
    }
    if (has("rightMargin")) {
        rightMargin = float(v.toNumber());
    }
    if (has("leading")) {
        leading = float(v.toNumber());
    }
    if (has("letterSpacing")) {
        letterSpacing = float(v.toNumber());
    }
    if (has("color")) {
        // Bits above the low 24 are ignored and alpha is fixed at 255: 0xFF8000 becomes red 255,
        // green 128, blue 0, opaque.
        const uint32_t c = uint32_t(v.toInt());
        textColor = RGBA{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255};
    }
    if (has("size")) {
        textHeight = float(v.toNumber());
    }
    String scratch;
    if (has("align")) {
        const String& align = v.toString(scratch);
        // A name outside the table matches nothing and leaves the alignment as it was.
        for (int32_t i = 0; i < 4; ++i) {
            if (align.equals(kAlignNames[i])) {
                alignment = i;
            }
        }
    }
    // Starting from the current font lets a partial format work: one that sets only "bold" keeps
    // the name and the italic state.
    String name = font ? font->getName() : String();
    bool bold = font && font->isBold();
    bool italic = font && font->isItalic();
    if (has("font")) {
        name = v.toString(scratch);
    }
    if (has("bold")) {
        bold = v.toBool();
    }
    if (has("italic")) {
        italic = v.toBool();
    }
    // The font is replaced only when name, bold or italic differs, or when the field has none yet.
    if (!font || !(font->getName() == name) || font->isBold() != bold || font->isItalic() != italic) {
        StrongRef<Font> chosen;
        MovieDefinition* movie = getOwningDefinition();
        // A font exported under the wanted name is preferred. Otherwise a new one is made, and if
        // that allocation fails the field keeps its current font.
        CharacterDef* found = movie != nullptr ? movie->getExportedResource(name.c_str()) : nullptr;
        if (found != nullptr && found->is(Font::kFontId)) {
            chosen = static_cast<Font*>(found);
        } else if (void* memory = swf_new(sizeof(Font))) {
            chosen = new (memory) Font(getPlayer(), -1);
            // Copied before the setters below, which then put the wanted name and style over the
            // old ones.
            if (font) {
                chosen->copyAttributes(*font);
            }
        }
        if (chosen) {
            chosen->setBold(bold);
            chosen->setItalic(italic);
            chosen->setName(name);
            font = chosen;
        }
    }
    // Comes last so that it works with the new margins, colour and font together.
    formatText();
}

void as_textfield_set_text_format(const FunctionCall& call)
{
    EditTextCharacter* f = as_edit_text(call.thisObject);
    if (f == nullptr || call.nargs != 1) {
        return;
    }
    ASObject* format = call.arg(0).toObject();
    // A plain object with the same member names is not accepted; the class id decides.
    if (format == nullptr || !format->is(TextFormatObject::kTextFormatId)) {
        return;
    }
    f->applyTextFormat(format);
}

void get_text_format(const FunctionCall& call)
{
    EditTextCharacter* f = as_edit_text(call.thisObject);
    StrongRef<TextFormatObject> format = make_text_format(call);
    if (f == nullptr || !format || call.result == nullptr) {
        return;
    }
    format->setMemberByName("leftMargin", ASValue(double(f->leftMargin)));
    format->setMemberByName("indent", ASValue(double(f->indent)));
    format->setMemberByName("rightMargin", ASValue(double(f->rightMargin)));
    format->setMemberByName("leading", ASValue(double(f->leading)));
    format->setMemberByName("letterSpacing", ASValue(double(f->letterSpacing)));
    const RGBA& c = f->textColor;
    // Alpha takes the top byte, so opaque red packs to 0xFFFF0000 and is stored as the signed
    // number -65536. applyTextFormat drops that byte when it reads the colour back.
    const uint32_t packed = uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
    format->setMemberByName("color", ASValue(int32_t(packed)));
    format->setMemberByName("size", ASValue(double(f->textHeight)));
    // Keeps a number outside the table from indexing past its end; "align" is then not written.
    if (f->alignment >= 0 && f->alignment < 4) {
        format->setMemberByName("align", ASValue(kAlignNames[f->alignment]));
    }
    if (f->font) {
        Player* player = f->getPlayer();
        const String* name = player != nullptr ? player->internString(f->font->getName()) : nullptr;
        ASValue fontName;
        fontName.setString(name != nullptr ? *name : f->font->getName());
        format->setMemberByName("font", fontName);
        format->setMemberByName("bold", ASValue(f->font->isBold()));
        format->setMemberByName("italic", ASValue(f->font->isItalic()));
    }
    call.result->setObject(format.get());
}

void as_global_textfield(const FunctionCall& call)
{
    Player* player = call.player();
    void* memory = swf_new(sizeof(EditTextCharacterDef));
    if (memory == nullptr || call.result == nullptr) {
        return;
    }
    StrongRef<EditTextCharacterDef> definition(new (memory) EditTextCharacterDef(player, 0.0f, 0.0f));
    StrongRef<Character> field(definition->createCharacterInstance(nullptr, 0));
    call.result->setObject(field.get());
}

void stylesheet_add_methods(const FunctionCall& call)
{
    StyleSheet* sheet = sheet_of(call);
    if (sheet == nullptr) {
        return;
    }
    sheet->setMemberByName("load", native(as_stylesheet_load));
    sheet->setMemberByName("parseCSS", native(as_stylesheet_parse_css));
}

void stylesheet_constructor(const FunctionCall& call)
{
    void* memory = swf_new(sizeof(StyleSheet));
    if (memory == nullptr || call.result == nullptr) {
        return;
    }
    StrongRef<StyleSheet> sheet(new (memory) StyleSheet(call.player()));
    // The incoming call is const and has another this, so a copy is redirected to the new sheet
    // for stylesheet_add_methods to find.
    FunctionCall inner = call;
    inner.thisObject = sheet.get();
    stylesheet_add_methods(inner);
    call.result->setObject(sheet.get());
}

void as_stylesheet_load(const FunctionCall& call)
{
    StyleSheet* sheet = sheet_of(call);
    if (call.result == nullptr) {
        return;
    }
    // Stored first so that each early return below reports failure; true replaces it only after
    // the text was parsed.
    call.result->setBool(false);
    if (sheet == nullptr || call.nargs != 1) {
        return;
    }
    // Has to outlive path, which may refer to it.
    String scratch;
    const String& path = call.arg(0).toString(scratch);
    FileStream file;
    if (!file.open(path.c_str(), "rb")) {
        return;
    }
    MemBuf bytes;
    file.readAll(bytes);
    file.close();
    // Built with an explicit size because the file's bytes carry no terminator, while parse takes
    // a C string.
    const String text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    sheet->parse(text.c_str());
    call.result->setBool(true);
}

void as_stylesheet_parse_css(const FunctionCall& call)
{
    // Stored before the checks, so the answer does not depend on the argument count or on the
    // parse.
    if (call.result != nullptr) {
        call.result->setBool(true);
    }
    StyleSheet* sheet = sheet_of(call);
    if (sheet == nullptr || call.nargs != 1) {
        return;
    }
    String scratch;
    sheet->parse(call.arg(0).toString(scratch).c_str());
}

}  // namespace swfcore
