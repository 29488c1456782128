#pragma once

#include "swfcore/core/StrongRef.h"
#include "swfcore/render/BitmapInfo.h"
#include "swfcore/swf/CharacterDef.h"
#include "swfcore/swf/Rect.h"

namespace swfcore {

// A bitmap in a movie's dictionary: one render-handler bitmap shown over
// `rect` (by default (0, 0)-(width, height) of the bitmap, in pixels)
// through a quad of its four corners, clamped at the edges.
class BitmapCharacterDef : public CharacterDef {
public:
    static constexpr int32_t kBitmapCharacterDefId = 38;

    BitmapCharacterDef(Player* player, int32_t id, BitmapInfo* bitmap);
    BitmapCharacterDef(Player* player, int32_t id, BitmapInfo* bitmap, const Rect& rect);

    bool is(int32_t classId) const override { return classId == kBitmapCharacterDefId || CharacterDef::is(classId); }
    // The bitmap filling the quad under the character's world transforms.
    void display(Character* character) override;
    // Inside `rect`, edges included.
    bool pointTest(float x, float y) override;
    void getBounds(Rect& rect) override { rect = mRect; }

    BitmapInfo* getBitmapInfo() const { return mBitmap.get(); }
    const Rect& getRect() const { return mRect; }
    // (xMin, yMin), (xMax, yMin), (xMin, yMax), (xMax, yMax) as x, y pairs.
    const float* getQuad() const { return mQuad; }

protected:
    ~BitmapCharacterDef() override;

private:
    void fitQuad();

    StrongRef<BitmapInfo> mBitmap;
    Rect mRect;
    float mQuad[8] = {};
};

}  // namespace swfcore
