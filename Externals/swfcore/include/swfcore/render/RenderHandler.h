#pragma once

#include <cstdint>
#include <vector>

#include "swfcore/core/Array.h"
#include "swfcore/render/BitmapDescription.h"
#include "swfcore/render/PendingList.h"
#include "swfcore/render/RenderState.h"
#include "swfcore/swf/Matrix4x4.h"
#include "swfcore/swf/RGBA.h"
#include "swfcore/swf/Rect.h"

namespace tessel::video {
class ITexture;
}

namespace swfcore {

class BitmapInfo;
class Character;
class LibraryContext;
class RootMovie;
struct DrawRequest;
struct FilterRecord;
struct GlyphBatch;

// The one drawing interface of the player: the operations every pixel goes
// through, and the state every implementation shares (the current drawing
// state, the perspective, the stack of 3D transforms, the visible rectangle
// and the pixel-snapping scales). The engine's handler is the one real
// implementation; every caller tests the process's handler for null and
// then does nothing.
//
// Display code does not draw directly: appendBatch culls a request against
// the visible rectangle and queues it with a copy of the current state; the
// pending lists are replayed (reordered so that requests able to share a
// draw call stand together, never changing what overlaps what) by
// flushPending and by the mask and layer wrappers.
class RenderHandler {
public:
    // The argument of the reserved operations, which nothing reads.
    using Opaque = void*;

    RenderHandler() = default;
    virtual ~RenderHandler();
    RenderHandler(const RenderHandler&) = delete;
    RenderHandler& operator=(const RenderHandler&) = delete;

    virtual BitmapInfo* createBitmapInfo(const BitmapDescription& description) = 0;
    virtual BitmapDescription describeTexture(tessel::video::ITexture* texture) = 0;
    virtual void beginDisplay(const RGBA& background, int32_t viewportX, int32_t viewportY, int32_t viewportWidth,
                              int32_t viewportHeight, float xMin, float xMax, float yMin, float yMax) = 0;
    virtual void endDisplay() = 0;
    virtual void beginFilters() {}
    virtual void applyFilters(const FilterRecord* /*filters*/, int32_t /*count*/, const Rect& /*bounds*/) {}
    virtual void setRenderTarget(BitmapInfo* target) = 0;
    virtual void reserved8() = 0;
    virtual void reserved9(Opaque, Opaque, Opaque, Opaque) = 0;
    virtual void setDebugDrawMode(int32_t /*mode*/) {}
    virtual void setBufferMode(int32_t mode, int32_t capacity) = 0;
    virtual void setLibraryContext(LibraryContext* context) = 0;
    virtual void setRootMovie(RootMovie* root) { mRootMovie = root; }
    virtual void setBlendMode(int32_t mode) = 0;
    virtual void setMatrix(const Matrix& matrix) = 0;
    virtual void setColorTransform(const ColorTransform& colorTransform) = 0;
    virtual void fillColor(int32_t side, const RGBA& color) = 0;
    virtual void fillBitmap(int32_t side, BitmapInfo* bitmap, const Matrix& matrix, int32_t clamp) = 0;
    virtual void lineColor(const RGBA& color) = 0;
    virtual void lineWidth(float width) = 0;
    virtual void drawMesh(const DrawRequest& request) = 0;
    virtual void drawGlyphBatch(const GlyphBatch& batch, Character* character) = 0;
    virtual void pushTransform(const Matrix4x4& matrix, const void* owner);
    virtual void popTransform();
    virtual void setPerspective(float fieldOfView, int32_t stageWidth, int32_t stageHeight);
    virtual void drawBitmap(const Matrix& matrix, BitmapInfo* bitmap, const Rect& coordinates, const Rect& uv,
                            const RGBA& color) = 0;
    virtual void drawVideoFrame(const Matrix& /*matrix*/, BitmapInfo* /*luma*/, BitmapInfo* /*chromaBlue*/,
                                BitmapInfo* /*chromaRed*/, const Rect& /*coordinates*/, const Rect& /*uv*/,
                                const RGBA& /*color*/)
    {
    }
    virtual void drawMappedMesh(const DrawRequest& /*request*/, BitmapInfo* /*map*/, const Rect& /*mapBounds*/,
                                const Rect& /*bounds*/, const Matrix& /*mapMatrix*/, const Matrix& /*matrix*/)
    {
    }
    virtual void beginSubmitMask() = 0;
    virtual void endSubmitMask() = 0;
    virtual void disableMask() = 0;
    virtual void flush() {}
    virtual void reserved33(Opaque) {}
    virtual void reserved34(Opaque) {}
    virtual bool isRectVisible(const Rect& rect) = 0;
    virtual void initialize() = 0;
    virtual void releaseTextures() {}
    virtual void reserved38(Opaque) {}
    virtual int32_t getScreenOrientation() { return 0; }
    // Both pending lists replayed, then flush.
    virtual void flushPending();
    virtual void restoreEngineTransforms() {}
    // The largest side of a texture the driver makes; cached bitmaps stay
    // within it however large the object or the display scale.
    virtual int32_t getMaxTextureSize() = 0;

    // Moves the quad rigidly so that its first or last corner (the one
    // needing the smaller move) lands on a whole pixel; y too with `snapY`.
    void snapQuad(float* p0, float* p1, float* p2, float* p3, bool snapY) const;
    // Maps (x, y, 0) points by the top of the transform stack, writing x, y
    // and z over each point; `stride` is in bytes.
    void transformPoints3D(float* points, int32_t stride, int32_t count) const;

    // Queues the request with the current state, or draws it at once while
    // a display-object request is being drawn or when it asks to be.
    void appendBatch(const DrawRequest& request);
    // Replays the list through the drawing operations and empties it; the
    // current state is kept.
    void renderPending(PendingList& list);
    void beginMaskPending();
    // Everything queued from here on is culled against the bounds of the
    // mask just queued.
    void endMaskPending();
    void disableMaskPending();
    void setRenderTargetPending(BitmapInfo* target);
    // A quad (4 vertices, 6 indices) drawn under a mask: as the visible
    // rectangle when it covers it, unchanged when its edges cross it.
    void drawMinimizedQuad(const DrawRequest& quad, const Matrix& matrix);

    RenderState& state() { return mState; }
    float getEyeDistance() const { return mEyeDistance; }
    float getFieldOfView() const { return mFieldOfView; }
    float getNearPlane() const { return mNearPlane; }
    int32_t getStageWidth() const { return mStageWidth; }
    int32_t getStageHeight() const { return mStageHeight; }
    const Rect& getVisibleRect() const { return mVisibleRect; }
    // The clip stack becomes this one rectangle.
    void setVisibleRect(const Rect& rect);
    int32_t getClipDepth() const { return mClipTop; }
    PendingList& getPendingList() { return mPending; }
    PendingList& getDisplayObjectPendingList() { return mDisplayObjectPending; }
    bool isImmediate() const { return mImmediate; }
    int32_t getTransformDepth() const { return mTransforms.size(); }
    const Matrix4x4* getTopTransform() const;
    // What pushed the top transform (null for anonymous pushes or an empty
    // stack); display-object containers push themselves as a Character.
    const void* getTopTransformOwner() const;
    bool ignore3D() const { return mIgnore3D; }
    void setIgnore3D(bool ignore) { mIgnore3D = ignore; }
    void setDisplayScale(float scale);
    float getDisplayScale() const { return mDisplayScale; }
    float getPixelScale() const { return mPixelScale; }
    float getInversePixelScale() const { return mInversePixelScale; }
    bool getPixelSnap() const { return mPixelSnap; }
    void setPixelSnap(bool snap) { mPixelSnap = snap; }
    BitmapInfo* getLayerBitmap() const { return mLayerBitmap; }
    void* getRenderContext() const { return mRenderContext; }
    void setRenderContext(void* context) { mRenderContext = context; }
    RootMovie* getRootMovie() const { return mRootMovie; }

protected:
    bool mPixelSnap = true;
    float mEyeDistance = 1000.0f;
    float mFieldOfView = 90.0f;
    float mNearPlane = 1.0f;
    Array<Matrix4x4> mTransforms;
    Array<const void*> mTransformOwners;
    bool mIgnore3D = true;
    int32_t mStageWidth = 0;
    int32_t mStageHeight = 0;
    void* mRenderContext = nullptr;
    float mDisplayScale = 1.0f;
    float mPixelScale = 1.0f;
    float mInversePixelScale = 1.0f;
    BitmapInfo* mLayerBitmap = nullptr;
    std::vector<Rect> mClipStack;
    int32_t mClipTop = 0;
    Rect mVisibleRect;
    RenderState mState;
    PendingList mPending;
    PendingList mDisplayObjectPending;
    bool mImmediate = false;
    RootMovie* mRootMovie = nullptr;

private:
    // The request's box in stage pixels under the current state.
    Rect stageBox(const DrawRequest& request) const;
    void replayRecord(const PendingRecord& record, const Matrix4x4* matrix3D, const PendingEntry& entry, bool masked);
};

// The process's handler, null until library setup makes one; the bitmap
// factories make their bitmaps through it while it is set.
RenderHandler* get_render_handler();
// The previous handler.
RenderHandler* set_render_handler(RenderHandler* handler);

}  // namespace swfcore
