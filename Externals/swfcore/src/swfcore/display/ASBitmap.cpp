#include "swfcore/display/ASBitmap.h"

#include "swfcore/script/ASValue.h"
#include "swfcore/script/Player.h"

namespace swfcore {

namespace {

// The standard indices a BitmapData object answers its size by, and the
// Bitmap's own "bitmapData".
constexpr int32_t kDataWidthMember = 8;
constexpr int32_t kDataHeightMember = 9;
constexpr int32_t kBitmapDataMember = 83;

float bitmap_data_size(ASObject* data, int32_t index)
{
    ASValue size;
    return data->getStandardMember(index, size) ? float(size.toNumber()) : 0.0f;
}

}  // namespace

ASBitmap::ASBitmap(Player* player) : Character(player, nullptr, 0, kBitmapId)
{
    setNeedsAdvance(false);
}

void ASBitmap::pushReferents(Player& player)
{
    Character::pushReferents(player);
    if (ASObject* data = mBitmapData.get()) {
        player.pushMarked(data);
    }
}

void ASBitmap::clearRefs(int32_t mark)
{
    Character::clearRefs(mark);
    if (mBitmapData && mBitmapData->getMark() < mark) {
        mBitmapData = nullptr;
    }
}

bool ASBitmap::getStandardMember(int32_t index, ASValue& result)
{
    if (index != kBitmapDataMember) {
        return Character::getStandardMember(index, result);
    }
    // A null object value when there is none.
    result.setObject(mBitmapData.get());
    return true;
}

bool ASBitmap::setStandardMember(int32_t index, const ASValue& value)
{
    if (index != kBitmapDataMember) {
        return Character::setStandardMember(index, value);
    }
    ASObject* data = value.toObject();
    mBitmapData = data != nullptr && data->is(kBitmapDataId) ? data : nullptr;
    return true;
}

void ASBitmap::getBoundsInParent(Rect& rect)
{
    rect = mBitmapData ? mBounds : Rect();
    if (mBitmapData) {
        getMatrix().transformRect(rect);
    }
}

Character* ASBitmap::findTopmostAt(float x, float y)
{
    getMatrix().inverseTransformPoint(x, y, x, y);
    const bool inside = x >= mBounds.xMin && x <= mBounds.xMax && y >= mBounds.yMin && y <= mBounds.yMax;
    return inside ? this : nullptr;
}

void ASBitmap::setBitmapData(ASObject* data)
{
    mBitmapData = data;
    if (data == nullptr) {
        mBounds = Rect();
        return;
    }
    mBounds.xMin = 0.0f;
    mBounds.yMin = 0.0f;
    mBounds.xMax = bitmap_data_size(data, kDataWidthMember);
    mBounds.yMax = bitmap_data_size(data, kDataHeightMember);
    mQuad[0] = {mBounds.xMin, mBounds.yMin};
    mQuad[1] = {mBounds.xMax, mBounds.yMin};
    mQuad[2] = {mBounds.xMax, mBounds.yMax};
    mQuad[3] = {mBounds.xMin, mBounds.yMax};
    invalidate();
}

}  // namespace swfcore
