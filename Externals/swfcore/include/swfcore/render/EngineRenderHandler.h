#pragma once

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "swfcore/render/BitmapInfo.h"
#include "swfcore/render/RenderHandler.h"
// The render counters it adds to.
#include "swfcore/script/DebuggerModule.h"
#include "swfcore/swf/ColorTransform.h"
#include "swfcore/swf/Matrix.h"
#include "swfcore/swf/RGBA.h"
#include "tessel/core/matrix4.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SClearRecord.h"

namespace tessel::video {
class CImage;
class CMaterial;
class CMaterialRenderer;
class CVertexStreams;
class IBuffer;
class IRenderBuffer;
class IRenderTarget;
class ITexture;
}  // namespace tessel::video

namespace swfcore {

struct InitParams;

// The process's render handler over the engine, made by library setup.
RenderHandler* createRenderHandler(const InitParams& params);

// The 24-byte vertex of the handler's one vertex buffer.
struct EngineVertex {
    float u = 0.0f;
    float v = 0.0f;
    // R, G, B, A.
    uint8_t color[4] = {255, 255, 255, 255};
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
static_assert(sizeof(EngineVertex) == 24);

// One run of vertices drawn by one engine draw call.
struct PrimitiveBatch {
    // The engine's primitive codes: 1 line strip, 4 triangle strip, 6 list.
    int32_t primitive = 4;
    int32_t firstVertex = 0;
    int32_t firstIndex = 0;
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
};

// The material of one blend mode and the ids of the parameters the flush
// sets (0xFFFF where the effect lacks one).
struct EffectSlot {
    boost::intrusive_ptr<tessel::video::CMaterialRenderer> renderer;
    boost::intrusive_ptr<tessel::video::CMaterial> material;
    uint16_t texture = 0xFFFF;
    uint16_t diffuseColor = 0xFFFF;
    uint16_t textureCb = 0xFFFF;
    uint16_t textureCr = 0xFFFF;
    uint16_t additiveColor = 0xFFFF;
    uint16_t blurSize = 0xFFFF;
    uint16_t colorMatrix = 0xFFFF;
    uint16_t colorMatrix2 = 0xFFFF;
    uint16_t textureMap = 0xFFFF;
    uint16_t component = 0xFFFF;
    uint16_t scale = 0xFFFF;
    uint16_t mapPoint = 0xFFFF;
    uint16_t mapScale = 0xFFFF;
    uint16_t uvMatrix = 0xFFFF;
    uint8_t baseTechnique = 0;
    uint8_t splitTechnique = 0;
};

// How one side of a fill (or the line) is drawn.
struct EngineFillState {
    enum Kind : int32_t { kNone = 0, kSolid = 1, kRepeated = 2, kClamped = 3 };
    int32_t kind = kNone;
    RGBA color;
    BitmapInfo* bitmap = nullptr;
    Matrix bitmapMatrix;
    ColorTransform colorTransform;
    bool hasAdditive = false;
    float width = 1.0f;
};

// What the fill of one side was last made from (fillColor or fillBitmap and
// their arguments under the colour transform of the time).
struct EngineFillInputs {
    enum Call : int32_t { kNone = 0, kColor = 1, kBitmap = 2 };
    int32_t call = kNone;
    ColorTransform colorTransform;
    RGBA color;
    BitmapInfo* bitmap = nullptr;
    Matrix bitmapMatrix;
    int32_t clamp = 0;

    bool sameAs(int32_t otherCall, const ColorTransform& otherTransform, const RGBA& otherColor,
                BitmapInfo* otherBitmap, const Matrix& otherMatrix, int32_t otherClamp) const;
    void set(int32_t newCall, const ColorTransform& newTransform, const RGBA& newColor, BitmapInfo* newBitmap,
             const Matrix& newMatrix, int32_t newClamp);
};

// A bitmap of the engine: a texture, or what will become one at the first
// upload (an image or encoded file bytes), or an off-screen render target.
class EngineBitmapInfo final : public BitmapInfo {
public:
    EngineBitmapInfo(tessel::video::IVideoDriver* driver, const BitmapDescription& description);
    ~EngineBitmapInfo() override;

    void upload() override;
    void release() override;
    void requestMipmaps() override { mMipmaps = true; }
    // Upload, then take the other bitmap's locked pixels as this texture's.
    void copyFrom(BitmapInfo* other);
    uint8_t* lockPixels() override;
    uint8_t* lockPixelsForWrite() override { return lockPixels(); }
    void unlock() override;
    void setTexture(tessel::video::ITexture* texture, int32_t width, int32_t height) override;
    void setMinFilter(int32_t filter) override;
    void setMagFilter(int32_t filter) override;
    bool hasTexture() const override { return mTexture != nullptr; }
    int32_t getWidth() const override;
    int32_t getHeight() const override;

    tessel::video::ITexture* getTexture() const { return mTexture.get(); }
    tessel::video::IRenderTarget* getRenderTarget() const { return mRenderTarget.get(); }
    void setRenderTarget(tessel::video::IRenderTarget* target);
    tessel::video::CImage* getPendingImage() const { return mImage.get(); }
    bool inUse = false;

private:
    // "swf_<name>_0x<address>".
    void textureName(char* out, size_t size) const;
    void applyFilters();

    boost::intrusive_ptr<tessel::video::IVideoDriver> mDriver;
    bool mMipmaps = false;
    boost::intrusive_ptr<tessel::video::ITexture> mTexture;
    boost::intrusive_ptr<tessel::video::IRenderTarget> mRenderTarget;
    boost::intrusive_ptr<tessel::video::CImage> mImage;
    std::vector<uint8_t> mFileData;
    int32_t mMinFilter = 1;
    int32_t mMagFilter = 1;
};

// An off-screen layer being drawn: the pooled target, the bitmap the layer
// ends in, and which of the two the next resolve pass reads.
struct LayerEntry {
    EngineBitmapInfo* pooled = nullptr;
    EngineBitmapInfo* owner = nullptr;
    EngineBitmapInfo* current = nullptr;
};

// The render handler over the engine's driver and materials: the player's
// drawing becomes 24-byte vertices in one vertex buffer and one 16-bit
// index buffer, grouped into batches drawn by one engine call whenever
// something they share changes. Materials come from the effect file
// "swfcore_effects.bdae", one per blend mode; masks count nesting in the
// stencil buffer; off-screen layers use pooled render targets.
class EngineRenderHandler : public RenderHandler {
public:
    // Blend modes past the SWF ones.
    enum : int32_t {
        kModeOffscreen = 15,
        kModeBlurX = 17,
        kModeBlurY = 18,
        kModeColorMatrix = 19,
        kModeDisplacement = 20,
        kModeTextureMap = 21,
        kModeResolve = 22,
        kModeMask = 23,
        kModeDebug = 24,
        kModeVideo = 25,
        kSlotCount = 29,
    };

    explicit EngineRenderHandler(const InitParams& params);
    ~EngineRenderHandler() override;

    BitmapInfo* createBitmapInfo(const BitmapDescription& description) override;
    BitmapDescription describeTexture(tessel::video::ITexture* texture) override;
    void beginDisplay(const RGBA& background, int32_t viewportX, int32_t viewportY, int32_t viewportWidth,
                      int32_t viewportHeight, float xMin, float xMax, float yMin, float yMax) override;
    void endDisplay() override;
    void setRenderTarget(BitmapInfo* target) override;
    void reserved8() override {}
    void reserved9(Opaque, Opaque, Opaque, Opaque) override {}
    void setDebugDrawMode(int32_t mode) override { mDebugDrawMode = mode; }
    void setBufferMode(int32_t mode, int32_t capacity) override;
    void setLibraryContext(LibraryContext* context) override;
    void setBlendMode(int32_t mode) override;
    void setMatrix(const Matrix& matrix) override { mMatrix = matrix; }
    void setColorTransform(const ColorTransform& colorTransform) override { mColorTransform = colorTransform; }
    void fillColor(int32_t side, const RGBA& color) override;
    void fillBitmap(int32_t side, BitmapInfo* bitmap, const Matrix& matrix, int32_t clamp) override;
    void lineColor(const RGBA& color) override;
    void lineWidth(float width) override;
    void drawMesh(const DrawRequest& request) override;
    void drawGlyphBatch(const GlyphBatch& batch, Character* character) override;
    void drawBitmap(const Matrix& matrix, BitmapInfo* bitmap, const Rect& coordinates, const Rect& uv,
                    const RGBA& color) override;
    void drawVideoFrame(const Matrix& matrix, BitmapInfo* luma, BitmapInfo* chromaBlue, BitmapInfo* chromaRed,
                        const Rect& coordinates, const Rect& uv, const RGBA& color) override;
    void drawMappedMesh(const DrawRequest& request, BitmapInfo* map, const Rect& mapBounds, const Rect& bounds,
                        const Matrix& mapMatrix, const Matrix& matrix) override;
    void beginSubmitMask() override;
    void endSubmitMask() override;
    void disableMask() override;
    void flush() override;
    bool isRectVisible(const Rect& rect) override;
    void initialize() override {}
    void releaseTextures() override;
    void restoreEngineTransforms() override;
    int32_t getMaxTextureSize() override;

    // What tests and the debugger read.
    tessel::video::IVideoDriver* getDriver() const { return mDriver.get(); }
    const EffectSlot& getSlot(int32_t mode) const { return mSlots[mode]; }
    int32_t getBlendMode() const { return mBlendMode; }
    int32_t getMaskState() const { return mMaskState; }
    int32_t getMaskDepth() const { return mMaskDepth; }
    uint8_t getStencilReference() const { return mStencilReference; }
    bool isAdditiveEnabled() const { return mAdditiveEnabled; }
    const float* getAdditiveColor() const { return mAdditiveColor; }
    const PrimitiveBatch& getCurrentBatch() const { return mBatches[mCurrentBatch]; }
    const EngineVertex* getVertices() const { return mVertices.data(); }
    const uint16_t* getIndices() const { return mIndices.data(); }
    float getRendererLineWidth() const { return mLineWidthPixels; }
    tessel::video::ITexture* getCurrentTexture() const { return mTexture; }
    tessel::video::ITexture* getWhiteTexture() const { return mWhiteTexture; }
    int32_t getPoolSize() const { return int32_t(mPool.size()); }
    EngineBitmapInfo* getPoolBitmap(int32_t i) const { return mPool[i]; }
    // The slot the flush draws with for the current mode.
    int32_t flushSlot() const;
    // Called just before each engine draw with the batch, the slot and the
    // texture; tests watch the draws of the null driver through it.
    using DrawObserver = void (*)(void* user, const PrimitiveBatch& batch, int32_t slot,
                                  tessel::video::ITexture* texture, const EngineVertex* vertices,
                                  const uint16_t* indices);
    void setDrawObserver(DrawObserver observer, void* user)
    {
        mDrawObserver = observer;
        mDrawObserverUser = user;
    }

    void setTexture(tessel::video::ITexture* texture);
    void setAdditiveColor(float r, float g, float b, float a);
    void appendStrip(const EngineVertex* vertices, int32_t count, int32_t primitive);
    void appendIndexed(const EngineVertex* vertices, int32_t count, const uint16_t* indices, int32_t indexCount);

private:
    void registerEffect(int32_t mode, tessel::video::CMaterialRenderer* renderer, const char* technique);
    // The fill's vertices, made where they are to go: for an indexed request
    // (`indexCount` > 0) room reserved in the batch, to be committed with
    // commitIndexed; otherwise the scratch.
    EngineVertex* buildFillVertices(const EngineFillState& fill, const float* points, const uint8_t* fringe,
                                    int32_t count, int32_t indexCount);
    // Room for `count` vertices of an indexed run in the current batch (the
    // batch flushed first when they would not fit); commitIndexed then adds
    // the indices and counts them in.
    EngineVertex* reserveIndexed(int32_t count, int32_t indexCount);
    void commitIndexed(int32_t count, const uint16_t* indices, int32_t indexCount);
    void drawFill(const DrawRequest& request);
    void drawLineStrip(const DrawRequest& request);
    void resetBatches();
    void startNextBatch(bool continueAfter);
    void growCapacity(int32_t vertices, int32_t indices);
    void selectTechnique(EffectSlot& slot, tessel::video::ITexture* texture);
    void applyMaskState(EffectSlot& slot, int32_t state);
    void applyDebugMaterial();
    void setMaskState(int32_t state);
    void clearStencil();
    void to3D(EngineVertex* vertices, int32_t count);
    void setEngineMatrices(float x0, float y0, float width, float height);
    // A free pooled layer of at least `minWidth` x `minHeight` pixels, or a
    // new one (the pool's size, grown to the minimum when that is larger).
    EngineBitmapInfo* acquireLayerTarget(int32_t minWidth = 0, int32_t minHeight = 0);
    void resolvePass(LayerEntry& entry, bool intoTarget, const Rect& quad, const Rect& uv);
    void fillFrom(EngineFillState& fill, const RGBA& color, BitmapInfo* bitmap, const Matrix& bitmapMatrix,
                  int32_t kind);

    boost::intrusive_ptr<tessel::video::IVideoDriver> mDriver;
    LibraryContext* mContext = nullptr;

    // What beginDisplay saved of the engine.
    tessel::core::matrix4 mSavedTransforms[3];
    tessel::core::recti mSavedViewport;
    bool mSavedDynamicBatching = false;
    tessel::video::SClearValues mSavedClear;
    bool mInDisplay = false;

    tessel::core::matrix4 mProjection;
    tessel::core::matrix4 mView;
    tessel::core::matrix4 mWorld;
    int32_t mFrameViewport[4] = {0, 0, 0, 0};
    float mX0 = 0.0f;
    float mY0 = 0.0f;
    float mFrameWidth = 0.0f;
    float mFrameHeight = 0.0f;

    int32_t mVertexCapacity = 2048;
    int32_t mIndexCapacity = 2048;
    boost::intrusive_ptr<tessel::video::IBuffer> mVertexBuffer;
    boost::intrusive_ptr<tessel::video::IBuffer> mIndexBuffer;
    std::vector<EngineVertex> mVertices;
    std::vector<uint16_t> mIndices;
    boost::intrusive_ptr<tessel::video::CVertexStreams> mStreams;
    std::vector<PrimitiveBatch> mBatches;
    int32_t mCurrentBatch = 0;
    int32_t mBufferMode = 0;
    int32_t mDebugDrawMode = 0;
    EffectSlot mSlots[kSlotCount];
    tessel::video::ITexture* mTexture = nullptr;
    tessel::video::ITexture* mGlyphTexture = nullptr;
    tessel::video::ITexture* mChroma[2] = {nullptr, nullptr};
    tessel::video::ITexture* mWhiteTexture = nullptr;
    int32_t mBlendMode = 0;
    int32_t mMaskState = 0;
    uint8_t mStencilReference = 0;
    float mBlurSize = 0.0f;
    float mLineWidthPixels = 1.0f;
    float mColorMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float mColorOffset[4] = {0, 0, 0, 0};
    tessel::core::matrix4 mUvMatrix;
    bool mAdditiveEnabled = false;
    float mAdditiveColor[4] = {0, 0, 0, 0};
    tessel::video::ITexture* mMapTexture = nullptr;
    int32_t mComponent = 0;
    float mMapPoint[2] = {0, 0};
    float mScale[2] = {0, 0};
    float mMapScale[2] = {0, 0};

    Matrix mMatrix;
    ColorTransform mColorTransform;
    int32_t mMaskDepth = 0;
    std::vector<EngineVertex> mScratch;
    EngineBitmapInfo* mWhite = nullptr;
    EngineFillState mFills[3];
    EngineFillInputs mFillInputs[2];

    std::vector<EngineBitmapInfo*> mPool;
    boost::intrusive_ptr<tessel::video::IRenderBuffer> mDepthStencil;
    std::vector<LayerEntry> mLayers;

    DrawObserver mDrawObserver = nullptr;
    void* mDrawObserverUser = nullptr;
};

}  // namespace swfcore
