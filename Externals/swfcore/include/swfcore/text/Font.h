#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/core/Hash.h"
#include "swfcore/core/HashFunctions.h"
#include "swfcore/core/String.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/swf/CharacterDef.h"
#include "swfcore/swf/ShapeCharacterDef.h"

namespace swfcore {

class MovieDefinition;
class Stream;
struct TextGlyph;

// The alignment zones of one glyph: (coordinate, range) pairs and the two
// mask flags of the zone record.
struct FontAlignZone {
    Array<float> zones;
    bool maskX = false;
    bool maskY = false;
};

// One font of a movie: the embedded glyph outlines that static text draws,
// and the name, style and metrics through which dynamic text finds a device
// font of the same name. Fonts made at run time carry only a name and style.
class Font : public CharacterDef {
public:
    enum : int32_t { kFontId = 23 };

    Font(Player* player, int32_t id);

    bool is(int32_t classId) const override { return classId == kFontId || CharacterDef::is(classId); }

    // The body of DefineFont, DefineFont2 or DefineFont3 after the font id.
    void read(Stream& in, int32_t tagCode, MovieDefinition* definition);
    // The body of DefineFontInfo or DefineFontInfo2 after the font id.
    void readInfo(Stream& in, int32_t tagCode);
    // The body of DefineFontAlignZones after the font id.
    void readAlignZones(Stream& in, int32_t tagCode);
    // One code per glyph (8 or 16 bits as the wide-codes flag says).
    void readCodeTable(Stream& in);

    ShapeCharacterDef* getGlyphShape(int32_t index) const;
    // Name, style flags, ascent, descent, leading and CSM hint; no glyphs.
    void copyAttributes(const Font& other);

    // The device font of the same name and style: a bitmap font first, then
    // a FreeType face; 1, 0 and 0 when neither exists.
    float getDeviceUnitsPerEm();
    float getDeviceHeight();
    float getDeviceDescent();
    bool getDeviceGlyph(TextGlyph& glyph, uint16_t code, int32_t size);

    int32_t getGlyphCount() const { return mGlyphs.size(); }
    // The glyph index of a character code, or -1.
    int32_t getGlyphIndex(uint16_t code) const;
    // The kerning adjustment of a pair, 0 when it has none.
    float getKerning(uint16_t first, uint16_t second) const;
    float getAdvance(int32_t index) const { return index >= 0 && index < mAdvances.size() ? mAdvances[index] : 0.0f; }
    bool hasAlignZones() const { return !mAlignZones.empty(); }
    const FontAlignZone* getAlignZone(int32_t index) const
    {
        return index >= 0 && index < mAlignZones.size() ? &mAlignZones[index] : nullptr;
    }

    const String& getName() const { return mName; }
    void setName(const String& name) { mName = name; }
    bool isBold() const { return mBold; }
    bool isItalic() const { return mItalic; }
    void setBold(bool bold) { mBold = bold; }
    void setItalic(bool italic) { mItalic = italic; }
    bool isSmallText() const { return mSmallText; }
    bool isShiftJis() const { return mShiftJis; }
    bool isAnsi() const { return mAnsi; }
    bool hasWideCodes() const { return mWideCodes; }
    float getAscent() const { return mAscent; }
    float getDescent() const { return mDescent; }
    float getLeading() const { return mLeading; }
    int32_t getCsmTableHint() const { return mCsmTableHint; }

private:
    using CodeMap = Hash<int32_t, int32_t, IntegerHash, IntegerEqual>;
    using KerningMap = Hash<int32_t, float, IntegerHash, IntegerEqual>;

    void readShapes(Stream& in, int32_t tableBase, const Array<uint32_t>& offsets, int32_t shapeTag);

    Array<StrongRef<ShapeCharacterDef>> mGlyphs;
    String mName;
    MovieDefinition* mOwner = nullptr;
    bool mSmallText = false;
    bool mShiftJis = false;
    bool mAnsi = true;
    bool mItalic = false;
    bool mBold = false;
    bool mWideCodes = false;
    CodeMap mCodes;
    float mAscent = 0.0f;
    float mDescent = 0.0f;
    float mLeading = 0.0f;
    Array<float> mAdvances;
    KerningMap mKerning;
    int32_t mCsmTableHint = 0;
    Array<FontAlignZone> mAlignZones;
};

}  // namespace swfcore
