#pragma once

#include <cstdint>

#include "swfcore/core/String.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/swf/CharacterDef.h"
#include "swfcore/swf/RGBA.h"
#include "swfcore/swf/Rect.h"
#include "swfcore/text/Font.h"

namespace swfcore {

class MovieDefinition;
class Stream;

// The definition of a dynamic or input text field: DefineEditText, or one
// made by script at run time. Sizes are in pixels.
class EditTextCharacterDef : public CharacterDef {
public:
    enum : int32_t { kAlignLeft = 0, kAlignRight = 1, kAlignCenter = 2, kAlignJustify = 3 };

    // A definition of a loading movie; `read` fills it.
    EditTextCharacterDef(Player* player, int32_t id, MovieDefinition* definition);
    // A run-time definition: bounds (0, width, 0, height), read only, black
    // text of height 12 in a new font of the default name.
    EditTextCharacterDef(Player* player, float width, float height);

    // The tag body after the character id.
    void read(Stream& in, int32_t tagCode, MovieDefinition* definition);
    void readCSMTextSettings(Stream& in) override;
    void getBounds(Rect& out) override { out = bounds; }
    Character* createCharacterInstance(Character* parent, int32_t id) override;

    MovieDefinition* getOwningDefinition() const { return mDefinition; }

    Rect bounds;
    String variableName;
    bool wordWrap = false;
    bool multiline = false;
    bool password = false;
    bool readOnly = false;
    bool autoSize = false;
    bool noSelect = false;
    bool border = false;
    bool html = false;
    bool useOutlines = false;
    int32_t fontId = -1;
    StrongRef<Font> font;
    float textHeight = 12.0f;
    RGBA textColor{0, 0, 0, 255};
    int32_t maxLength = 0;
    int32_t alignment = kAlignLeft;
    float leftMargin = 0.0f;
    float rightMargin = 0.0f;
    float indent = 0.0f;
    float leading = 0.0f;
    String initialText;
    bool useFlashType = false;
    int32_t gridFit = 0;
    float thickness = 0.0f;
    float sharpness = 0.0f;

private:
    MovieDefinition* mDefinition;
};

// The initial text of a field, with the markup around its innermost element
// dropped: the text between the last '>' before the first "</" and that
// "</". Without "</", or without a '>' before it, the text as it is.
String strip_initial_html(const String& text);

// The loader of DefineEditText (37).
void define_edit_text_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);

}  // namespace swfcore
