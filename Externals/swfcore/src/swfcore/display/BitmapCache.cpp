/*
 * Keeps a character's drawing in a texture and draws that texture in its place. update() renders
 * the character again when its cache is dirty, detaching it from its parent and placement for the
 * time of the drawing and then restoring both. draw() stretches the texture back over the
 * remembered bounds under the current world matrix, alone or through a mask's cache. It uses the
 * texture, bounds and quad that update() left, so update() has to run first.
 */
#include "swfcore/display/BitmapCache.h"

#include <cmath>

#include "swfcore/core/ProfilerCategories.h"
#include "swfcore/display/Character.h"
#include "swfcore/render/BitmapDescription.h"
#include "swfcore/render/DrawRequest.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/script/Player.h"
#include "zkf/core/ProfilerScope.h"

namespace swfcore {

namespace {

// The smallest power of two, at least 1, not below `size`, and no more than
// `limit`.
int32_t texture_side(float size, int32_t limit)
{
    // Doubling stops below the sign bit whatever limit a driver reports.
    constexpr int32_t kLargestSide = 1 << 30;
    int32_t side = 1;
    // With a limit of 2048, a size of 100 gives 128. With a limit of 100, a size of 300 stops at
    // 128 and is cut to 100, so the result is then not a power of two.
    while (side < limit && side < kLargestSide && float(side) < size) {
        side *= 2;
    }
    return side < limit ? side : limit;
}

// The quad's corners run row by row, not round the edge, so the two triangles share corners 1 and
// 2.
constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 1, 2, 3};

}  // namespace

void BitmapCache::update(Character& character)
{
    // Done even when the cache is current, because draw() uses the world transforms in any case.
    character.refreshWorldTransforms();
    if (!character.isBitmapCacheDirty()) {
        return;
    }
    RenderHandler* handler = get_render_handler();
    if (handler == nullptr) {
        return;
    }
    // Drawn in its own space: no parent, no placement.
    WeakRef<Character> parent;
    // An exchange: the local reference now holds the real parent until the second swap below gives
    // it back.
    character.swapParent(parent);
    const Matrix matrix = character.getMatrix();
    const ColorTransform colorValue = character.getColorTransform();
    character.setMatrixPointer(nullptr);

    Rect bounds;
    character.getBounds(bounds);
    const float scale = handler->getDisplayScale();
    const int32_t limit = handler->getMaxTextureSize();
    // A limit that is not positive becomes 1, giving a 1 x 1 texture rather than an unchecked
    // size.
    const int32_t width = texture_side((bounds.xMax - bounds.xMin) * scale, limit > 0 ? limit : 1);
    const int32_t height = texture_side((bounds.yMax - bounds.yMin) * scale, limit > 0 ? limit : 1);
    // Rounding up lets small changes of size reuse the texture: at scale 1, widths of 100 and 120
    // both need 128.
    if (!mTexture || mTexture->getWidth() != width || mTexture->getHeight() != height) {
        BitmapDescription description;
        description.kind = BitmapDescription::kRenderTarget;
        description.width = description.dataWidth = width;
        description.height = description.dataHeight = height;
        description.name = "BitmapCache";
        mTexture = handler->createBitmapInfo(description);
    }
    mBounds = bounds;
    // In texture pixels, not in the character's units; draw() scales them back.
    const float quad[8] = {0, 0, float(width), 0, 0, float(height), float(width), float(height)};
    for (int i = 0; i < 8; ++i) {
        mQuad[i] = quad[i];
    }
    handler->setRenderTargetPending(mTexture.get());

    // A character without width gets no drawing, which also keeps the division below from meeting
    // zero. A zero height is handled on its own, with a scale of 1.
    if (bounds.xMax - bounds.xMin > 0.0f) {
        // The frame maps onto the whole texture, whatever its size, so a
        // texture cut to the driver's limit holds the drawing scaled down.
        Player* player = character.getPlayer();
        const float frameWidth = player != nullptr && player->getRootFrameWidth() > 0
                                     ? float(player->getRootFrameWidth())
                                     : bounds.xMax - bounds.xMin;
        const float frameHeight = player != nullptr && player->getRootFrameHeight() > 0
                                      ? float(player->getRootFrameHeight())
                                      : bounds.yMax - bounds.yMin;
        Matrix fit;
        // With a frame 800 wide and bounds from 100 to 300, a is 800 / 200 = 4, so the 200 units
        // span the whole frame.
        fit.a = frameWidth / (bounds.xMax - bounds.xMin);
        fit.d = bounds.yMax > bounds.yMin ? frameHeight / (bounds.yMax - bounds.yMin) : 1.0f;
        fit.concatenateTranslation(-bounds.xMin, -bounds.yMin);
        character.setMatrix(fit);
        character.setColorTransformPointer(nullptr);
        handler->setIgnore3D(true);
        character.display();
        // The batches must go out while the cache texture is still the target; left pending, they
        // would miss it.
        handler->flushPending();
    }

    // The parent returns before the world transforms are recomputed, since those build on it.
    character.swapParent(parent);
    character.setMatrix(matrix);
    character.setColorTransform(colorValue);
    character.updateWorldMatrix();
    character.updateWorldColorTransform();
    handler->setIgnore3D(false);
    // Reached for empty bounds as well, so an empty character is not processed again until it is
    // marked dirty.
    character.clearBitmapCacheDirty();
    handler->setRenderTargetPending(nullptr);
}

void BitmapCache::draw(Character& character, bool withMask)
{
    const zkf::debugger::ProfilerScope scope("[SwfCore] BitmapCache::draw", nullptr, get_profiler_category(SPC_RENDER));
    RenderHandler* handler = get_render_handler();
    if (handler == nullptr || !mTexture) {
        return;
    }
    // The texture placed on the cache bounds, then the object's world matrix.
    Matrix placement;
    // Bounds 100 wide on a 128 texture give 100 / 128 = 0.78125, which brings the quad's right
    // edge from 128 back to 100 before the offset is added.
    placement.a = (mBounds.xMax - mBounds.xMin) / float(mTexture->getWidth());
    placement.d = (mBounds.yMax - mBounds.yMin) / float(mTexture->getHeight());
    placement.tx = mBounds.xMin;
    placement.ty = mBounds.yMin;
    Matrix m = character.getWorldMatrix();
    m.concatenate(placement);

    DrawRequest request;
    request.kind = DrawRequest::kTriangles;
    request.coordinates = mQuad;
    request.indices = kQuadIndices;
    request.vertexCount = 4;
    request.indexCount = 6;
    request.xMin = mBounds.xMin;
    request.xMax = mBounds.xMax;
    request.yMin = mBounds.yMin;
    request.yMax = mBounds.yMax;

    Character* mask = withMask ? character.getMask() : nullptr;
    if (mask == nullptr) {
        RenderState& state = handler->state();
        state.matrix = m;
        state.colorTransform = character.getWorldColorTransform();
        state.fillBitmap = mTexture.get();
        state.fillBitmapMatrix = Matrix();
        state.clamp = 1;
        handler->appendBatch(request);
        return;
    }
    // Sends out what was batched earlier before the handler's matrix and fill are changed
    // directly, so the earlier shapes keep their place beneath this one.
    handler->flushPending();
    handler->setMatrix(m);
    handler->setColorTransform(character.getWorldColorTransform());
    handler->fillBitmap(0, mTexture.get(), Matrix(), 1);
    const Matrix& maskWorld = mask->getWorldMatrix();
    // Used as it stands: the mask's texture and bounds come from its own last update(), which is
    // not called here.
    BitmapCache& maskCache = mask->getBitmapCache();
    handler->drawMappedMesh(request, maskCache.getTexture(), maskCache.getBounds(), mBounds, maskWorld,
                            character.getWorldMatrix());
}

}  // namespace swfcore
