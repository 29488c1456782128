#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/core/String.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/core/WeakRef.h"
#include "swfcore/display/Character.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/swf/RGBA.h"
#include "swfcore/swf/Rect.h"
#include "swfcore/text/EditTextCharacterDef.h"
#include "swfcore/text/StyleSheet.h"
#include "swfcore/text/TextRecord.h"

namespace swfcore {

// The style of one run of text in a field: what the layout needs to make
// its records, and for inline images their paddings, float and alignment.
struct TextStyle {
    StrongRef<Font> font;
    int32_t size = 12;
    RGBA color{0, 0, 0, 255};
    bool underline = false;
    bool leftToRight = true;
    float paddingLeft = 0.0f;
    float paddingRight = 0.0f;
    float paddingTop = 0.0f;
    float paddingBottom = 0.0f;
    // 0 inline, 1 left, 2 right.
    int32_t floatSide = 0;
    int32_t verticalAlignment = 0;
};

// An exclusion rectangle of a floating image.
struct TextFloat {
    int32_t side = 0;
    float x0 = 0.0f;
    float x1 = 0.0f;
    float y0 = 0.0f;
    float y1 = 0.0f;
};

// One laid-out line: the index of its first glyph entry among all glyph
// entries of the laid-out records, and how many it has.
struct TextLine {
    uint16_t start = 0;
    uint16_t count = 0;
};

// A dynamic or input text field. Every change re-runs the whole layout,
// which turns the text (or HTML text) into the records that
// display_glyph_records draws. Coordinates are pixels of the field's space,
// y downwards.
class EditTextCharacter : public Character {
public:
    enum : int32_t { kEditTextId = 37 };

    EditTextCharacter(Player* player, Character* parent, EditTextCharacterDef* definition, int32_t id);

    bool is(int32_t classId) const override;
    const char* toString() override;
    bool getStandardMember(int32_t index, ASValue& result) override;
    bool setStandardMember(int32_t index, const ASValue& value) override;
    // The text-field methods first, then the object's own members.
    bool getMember(const String& name, ASValue& result) override;
    // Polls a bound variable.
    void advance(float deltaSeconds) override;
    Character* findTopmostAt(float x, float y) override;
    bool hitTestPoint(float x, float y, bool /*shapeFlag*/) override { return findTopmostAt(x, y) != nullptr; }
    bool canReceiveFocus() override { return !readOnly; }
    void onFocusIn() override;
    void onFocusOut() override;
    void onKeyDown(ASKeyboardEvent* event) override;
    bool isCharAllowed(uint16_t code);
    void display() override;
    void getBoundsInParent(Rect& rect) override;
    bool isMouseTarget() override;
    // Rasterises every glyph of the laid-out text into the glyph caches,
    // once for each filter and once plain.
    void preloadGlyphs() override;

    // The millisecond clock the caret blinks on (null: the framework's).
    using Clock = uint64_t (*)();
    static void setClock(Clock clock);

    // Text, as plain text or HTML; a bound variable is written too.
    void setText(const char* text, bool html) override;
    void storeText(const char* text, bool html);
    // Re-reads a bound variable (taking a changed value as plain text) and
    // returns the text.
    const String& getText();

    // Layout.
    void formatText();
    void addTextRun(const String& text, const TextStyle& style, bool html);
    void addTextRun(const uint16_t* units, int32_t count, const TextStyle& style, bool html);
    void endLine(bool force);
    Rect getCharBoundaries(int32_t index) const;
    // A floating image (`side` 1 left, 2 right) at the current pen y, with
    // an exclusion rectangle the following lines flow around.
    void placeFloat(const TextRecord& image, float width, float height, int32_t side = 1);
    // Lays out the HTML text, driving addTextRun and endLine with the
    // styles its tags and the style sheet give.
    void parseHtml();
    // An inline or floating picture: the bitmap the movie exports under
    // `source`, else the host's texture of that name (`width` and `height`
    // below 1 take the picture's own).
    void addImage(const char* source, int32_t width, int32_t height, const TextStyle& style);

    // Applies the members a TextFormat object holds, then lays out again.
    void applyTextFormat(ASObject* format);

    EditTextCharacterDef* getDefinition() { return mDefinition.get(); }
    CharacterDef* getCharacterDef() override { return mDefinition.get(); }
    const Array<TextRecord>& getRecords() const { return mRecords; }
    const Array<TextLine>& getLines() const { return mLines; }
    const Array<TextFloat>& getFloats() const { return mFloats; }
    const Rect& getTextBounds() const { return mTextBounds; }
    float getMaxDescent() const { return mMaxDescent; }
    bool hasMissingGlyph() const { return mMissingGlyph; }
    const String& getHtmlText() const { return mHtmlText; }
    bool isHtml() const { return mHtml; }
    float getCaretX() const { return mCaretX; }
    float getCaretY() const { return mCaretY; }
    int32_t getCursor() const { return mCursor; }
    void setCursor(int32_t cursor) { mCursor = cursor; }

    // Field state the members and the formats change; call formatText
    // after a change.
    Rect bounds;
    RGBA textColor;
    float textHeight = 12.0f;
    StrongRef<Font> font;
    int32_t alignment = 0;
    float leftMargin = 0.0f;
    float rightMargin = 0.0f;
    float indent = 0.0f;
    float leading = 0.0f;
    float letterSpacing = 0.0f;
    RGBA backgroundColor{255, 255, 255, 255};
    int32_t maxChars = 0;
    bool wordWrap = false;
    bool multiline = false;
    bool displayAsPassword = false;
    bool readOnly = true;
    bool focused = false;
    ASValue restrict;
    StrongRef<StyleSheet> styleSheet;
    // Per-glyph transforms of ActionScript 3 movies, set by script.
    WeakRef<ASObject> glyphTransforms;

protected:
    ~EditTextCharacter() override;

private:
    // The variable a bound field names: its owner and its name. False when
    // the field names none or the owner cannot be found.
    bool resolveVariable(ASObject*& owner, String& name);
    void closeRecord();
    // The host's texture for an image source as a render-handler bitmap;
    // `width` and `height` become its own size.
    StrongRef<BitmapInfo> loadImageTexture(const char* source, int32_t& width, int32_t& height);
    // Writes the text into keyboard 0's buffer after a refused key.
    void resyncKeyboard();
    void justifyLine(float freeSpace);
    void handleTag(const char* tag, Array<TextStyle>& stack, int32_t& paragraphs);
    float extraIndents(float& right) const;
    float lineRecordsHeight() const;

    StrongRef<EditTextCharacterDef> mDefinition;
    Array<TextRecord> mRecords;
    Array<TextRecord> mLineRecords;
    Array<TextRecord> mWordRecords;
    Array<TextFloat> mFloats;
    Array<TextLine> mLines;
    Rect mTextBounds;
    String mText;
    String mHtmlText;
    bool mHtml = false;
    int32_t mCursor = 0;
    float mCaretX = 0.0f;
    float mCaretY = 0.0f;
    float mNextLineX = 0.0f;
    float mPenY = 0.0f;
    float mMaxDescent = 0.0f;
    bool mMissingGlyph = false;
    // The record being collected by addTextRun.
    TextRecord mRun;
};

// Missing glyphs are logged for the first ten of the process; this starts
// the count again (when the text caches are reset).
void reset_missing_glyph_reports();

// Fills the text-field method table (appendText, getCharBoundaries,
// getLineText).
void register_edit_text_methods();

// Shapes Arabic letters into their presentation forms and reverses the runs
// of other text (except '.') so that right-to-left records draw them in
// reading order. `source` and `destination` may be the same array.
void shape_arabic_text(const uint16_t* source, uint16_t* destination, int32_t count);

// The object when it is an edit text field, else null.
inline EditTextCharacter* as_edit_text(ASObject* object)
{
    return as_cast<EditTextCharacter::kEditTextId, EditTextCharacter>(object);
}

}  // namespace swfcore
