/*
 * Shows one BitmapData as a textured rectangle in the display tree. setBitmapData measures the
 * data and lays out the bounds and the quad; display() later draws that quad with the data's
 * texture, while hit tests and parent bounds rely on the same bounds. The data object is
 * script-visible, so it takes part in the player's marking and is released when its mark is out of
 * date.
 */
#include "swfcore/display/ASBitmap.h"

#include "swfcore/display/ASBitmapData.h"
#include "swfcore/render/DrawRequest.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/render/RenderState.h"
#include "zkf/core/Clock.h"

#include "swfcore/script/ASValue.h"
#include "swfcore/script/Player.h"

namespace swfcore {

namespace {

// The standard indices a BitmapData object answers its size by, and the
// Bitmap's own "bitmapData".
constexpr int32_t kDataWidthMember = 8;
constexpr int32_t kDataHeightMember = 9;
constexpr int32_t kBitmapDataMember = 83;

// Asks through the standard member, so no BitmapData type is needed here; a member that is not
// answered counts as 0.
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
    // Any value that is not a BitmapData, null included, clears the reference.
    mBitmapData = data != nullptr && data->is(kBitmapDataId) ? data : nullptr;
    return true;
}

// display() passes the address of the first x as a flat float array, so padding inside Corner
// would shift the later coordinates.
static_assert(sizeof(ASBitmap::Corner) == 2 * sizeof(float), "the quad is drawn as x, y pairs");

void ASBitmap::display()
{
    const uint64_t start = zkf::GetMicroseconds();
    RenderHandler* handler = get_render_handler();
    auto* data = as_cast<ASBitmapData::kBitmapDataId, ASBitmapData>(mBitmapData.get());
    if (handler != nullptr && isVisible() && data != nullptr) {
        // Must come before the world matrix and color transform are read, or the quad could be
        // drawn with stale ones.
        refreshWorldTransforms();
        RenderState& state = handler->state();
        state.matrix = getWorldMatrix();
        state.colorTransform = getWorldColorTransform();
        state.fillBitmap = data->getBitmapInfo();
        state.fillBitmapMatrix = Matrix();
        state.clamp = 1;
        // The corners go round the quad, so the two triangles share its
        // first and third corner.
        static constexpr uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
        DrawRequest request;
        request.kind = DrawRequest::kTriangles;
        request.coordinates = &mQuad[0].x;
        request.indices = kIndices;
        request.vertexCount = 4;
        request.indexCount = 6;
        request.xMin = mBounds.xMin;
        request.xMax = mBounds.xMax;
        request.yMin = mBounds.yMin;
        request.yMax = mBounds.yMax;
        handler->appendBatch(request);
    }
    // Set even when nothing was drawn, so the last time does not linger from an earlier frame.
    setLastDisplayTime(int32_t(uint32_t(zkf::GetMicroseconds() - start)));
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
    // The point arrives in the parent's space and is brought into the bitmap's own. The edges
    // count as inside, and the pixels are not consulted, so a transparent spot is hit as well.
    getInverseMatrix().transformPoint(x, y, x, y);
    const bool inside = x >= mBounds.xMin && x <= mBounds.xMax && y >= mBounds.yMin && y <= mBounds.yMax;
    return inside ? this : nullptr;
}

void ASBitmap::setBitmapData(ASObject* data)
{
    mBitmapData = data;
    if (data == nullptr) {
        // The quad keeps its old corners, which is harmless because display() draws nothing
        // without data.
        mBounds = Rect();
        return;
    }
    mBounds.xMin = 0.0f;
    mBounds.yMin = 0.0f;
    mBounds.xMax = bitmap_data_size(data, kDataWidthMember);
    mBounds.yMax = bitmap_data_size(data, kDataHeightMember);
    // The corners must follow the order display() indexes: a 64 x 32 picture gives (0,0), (64,0),
    // (64,32), (0,32).
    mQuad[0] = {mBounds.xMin, mBounds.yMin};
    mQuad[1] = {mBounds.xMax, mBounds.yMin};
    mQuad[2] = {mBounds.xMax, mBounds.yMax};
    mQuad[3] = {mBounds.xMin, mBounds.yMax};
    invalidate();
}

}  // namespace swfcore
