/*
 * Draws a bitmap as a textured rectangle. The constructor fixes the bounds, taken from the
 * bitmap's size or given by the caller, and lays out four corners from them. Drawing loads the
 * render handler's state from the character, then queues two triangles over those corners, and hit
 * testing uses the same bounds.
 */
#include "swfcore/swf/BitmapCharacterDef.h"

#include "swfcore/display/Character.h"
#include "swfcore/render/DrawRequest.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/render/RenderState.h"

namespace swfcore {

namespace {

// Corners 1 and 2 are the diagonal both triangles share, so four vertices cover the quad.
constexpr uint16_t kBitmapQuadIndices[6] = {0, 1, 2, 1, 2, 3};

Rect bitmap_character_rect(BitmapInfo* bitmap)
{
    Rect rect;
    if (bitmap != nullptr) {
        rect.xMax = float(bitmap->getWidth());
        rect.yMax = float(bitmap->getHeight());
    }
    return rect;
}

}  // namespace

BitmapCharacterDef::BitmapCharacterDef(Player* player, int32_t id, BitmapInfo* bitmap)
    : BitmapCharacterDef(player, id, bitmap, bitmap_character_rect(bitmap))
{
}

BitmapCharacterDef::BitmapCharacterDef(Player* player, int32_t id, BitmapInfo* bitmap, const Rect& rect)
    : CharacterDef(player, id), mBitmap(bitmap), mRect(rect)
{
    fitQuad();
}

BitmapCharacterDef::~BitmapCharacterDef() = default;

void BitmapCharacterDef::fitQuad()
{
    // The order is top-left, top-right, bottom-left, bottom-right when y grows downward;
    // kBitmapQuadIndices relies on it.
    const float quad[8] = {mRect.xMin, mRect.yMin, mRect.xMax, mRect.yMin,
                           mRect.xMin, mRect.yMax, mRect.xMax, mRect.yMax};
    for (int i = 0; i < 8; ++i) {
        mQuad[i] = quad[i];
    }
}

void BitmapCharacterDef::display(Character* character)
{
    RenderHandler* handler = get_render_handler();
    if (handler == nullptr || character == nullptr) {
        return;
    }
    // The state belongs to the handler, so it is filled before appendBatch().
    RenderState& state = handler->state();
    state.matrix = character->getWorldMatrix();
    state.colorTransform = character->getWorldColorTransform();
    state.fillBitmap = mBitmap.get();
    state.fillBitmapMatrix = Matrix();
    state.clamp = 1;
    DrawRequest request;
    request.kind = DrawRequest::kTriangles;
    request.coordinates = mQuad;
    request.indices = kBitmapQuadIndices;
    request.vertexCount = 4;
    request.indexCount = 6;
    request.xMin = mRect.xMin;
    request.xMax = mRect.xMax;
    request.yMin = mRect.yMin;
    request.yMax = mRect.yMax;
    handler->appendBatch(request);
}

bool BitmapCharacterDef::pointTest(float x, float y)
{
    // Edges count as inside.
    return mRect.xMin <= x && x <= mRect.xMax && mRect.yMin <= y && y <= mRect.yMax;
}

}  // namespace swfcore
