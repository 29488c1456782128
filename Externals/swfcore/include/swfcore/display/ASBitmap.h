#pragma once

#include <cstdint>

#include "swfcore/core/StrongRef.h"
#include "swfcore/display/Character.h"
#include "swfcore/swf/Rect.h"

namespace swfcore {

// The display object of the ActionScript 3 class Bitmap (class id 64): it
// shows a BitmapData object (class id 65) over `bounds`, the rectangle of
// the data's pixels, through a quad of four corners. Only `setBitmapData`
// refits the bounds and the quad; the script property "bitmapData" replaces
// the data alone, so hit tests keep the previous bounds.
class ASBitmap : public Character {
public:
    static constexpr int32_t kBitmapDataId = 65;
    struct Corner {
        float x = 0.0f;
        float y = 0.0f;
    };

    // No parent and id 0; a bitmap never wants advances.
    explicit ASBitmap(Player* player);

    bool is(int32_t classId) const override { return classId == kBitmapId || Character::is(classId); }
    void pushReferents(Player& player) override;
    void clearRefs(int32_t mark) override;
    bool getStandardMember(int32_t index, ASValue& result) override;
    bool setStandardMember(int32_t index, const ASValue& value) override;

    // `bounds` in the parent's space; the zero rectangle without data.
    // The data's bitmap over the quad under the world transforms, while
    // visible and holding data.
    void display() override;
    void getBoundsInParent(Rect& rect) override;
    // Itself when the point (in the parent's space), mapped into local
    // space, lies inside `bounds`, edges included.
    Character* findTopmostAt(float x, float y) override;
    bool hitTestAt(float x, float y) { return findTopmostAt(x, y) != nullptr; }

    // Replaces the data, then fits `bounds` to (0, 0)-(width, height) of it
    // and the quad to the bounds' corners; null data leaves the zero
    // rectangle and the corners as they were.
    void setBitmapData(ASObject* data);
    ASObject* getBitmapData() { return mBitmapData.get(); }
    const Rect& getBitmapBounds() const { return mBounds; }
    // Top left, top right, bottom right, bottom left.
    const Corner* getQuad() const { return mQuad; }

protected:
    ~ASBitmap() override = default;

private:
    StrongRef<ASObject> mBitmapData;
    Rect mBounds;
    Corner mQuad[4];
};

}  // namespace swfcore
