/*
 * Turns the player's fills, lines, bitmaps, video frames, masks and layers into batched triangles
 * and draws them through the engine's driver. Fill and line calls record state; draw calls
 * transform the points on the CPU and append them to the current batch; flush() picks the effect
 * for the blend mode, sets its parameters and submits the batch. flush() reads the state as it
 * stands at that moment, so a setter whose change would affect waiting vertices has to flush
 * before it stores the new value. beginDisplay() saves the driver state it changes and
 * endDisplay() puts it back. Masks nest by a depth counter and layers by a stack, both drawn
 * through the same batches.
 */
#include "swfcore/render/EngineRenderHandler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <typeinfo>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/Clamp.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/ProfilerCategories.h"
#include "swfcore/render/BitmapDescription.h"
#include "swfcore/render/DrawRequest.h"
#include "swfcore/render/GlyphProvider.h"
#include "swfcore/render/InitParams.h"
#include "swfcore/script/LibraryContext.h"
#include "swfcore/swf/Image.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/video/CFrameBufferRenderTarget.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/E_ATTACHMENT_TYPE.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/E_PRIMITIVE_TYPE.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IRenderBuffer.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/SRenderState.h"
#include "tessel/video/SVertexStream.h"
#include "zkf/core/ProfilerScope.h"

namespace swfcore {

namespace {

using namespace tessel;

constexpr const char* kEffectFile = "swfcore_effects.bdae";
// The driver's dynamic-batching option.
constexpr u32 kDynamicBatching = 2;
// 16-bit indices reach this many vertices.
constexpr int32_t kIndexLimit = 65536;
// Marks a parameter the effect does not have. The lookups are compared with it before the
// parameter is set, so effects may leave parameters out.
constexpr u16 kNoParameter = 0xFFFF;
constexpr u8 kNoTechnique = 255;

// Gives the smallest power of two that is at least v, and 1 for zero or negative input: 600 gives
// 1024 and 512 stays 512. The limit at 1 << 30 keeps the shift from overflowing a signed int.
int32_t next_power_of_two(int32_t v)
{
    int32_t p = 1;
    while (p < v && p < (1 << 30)) {
        p <<= 1;
    }
    return p;
}

// The test is written as a negation so that NaN also gives 0. Fractions are cut, not rounded:
// 127.5 gives 127.
uint8_t clamp_byte(float v)
{
    if (!(v > 0.0f)) {
        return 0;
    }
    return v >= 255.0f ? 255 : uint8_t(v);
}

// Length of the row (a, b), made negative when the matrix mirrors. y_scale() stays positive, so
// the sign of a reflection is carried here alone, and callers that want a size take the absolute
// value.
float x_scale(const Matrix& m)
{
    const float s = std::sqrt(m.a * m.a + m.b * m.b);
    return m.getDeterminant() < 0.0f ? -s : s;
}

float y_scale(const Matrix& m)
{
    return std::sqrt(m.c * m.c + m.d * m.d);
}

// The colour of draw call n in debug mode 1: a spread of hues.
RGBA debug_color_for_draw_call(int32_t n)
{
    static constexpr uint8_t kColors[8][3] = {{255, 64, 64},  {64, 255, 64},  {64, 64, 255},  {255, 255, 64},
                                              {255, 64, 255}, {64, 255, 255}, {255, 160, 64}, {160, 64, 255}};
    RGBA c;
    // Masking with 7 wraps the number round the eight colours, so draw call 9 takes entry 1.
    c.r = kColors[n & 7][0];
    c.g = kColors[n & 7][1];
    c.b = kColors[n & 7][2];
    return c;
}

// The engine's bitmap that `bitmap` is, or null. The class is final, so
// its type's identity decides; every replayed fill asks, and a dynamic_cast
// cost as much as building the fill's vertices.
EngineBitmapInfo* engine_bitmap(BitmapInfo* bitmap)
{
    // The null test has to come first, because typeid on a dereferenced null pointer throws.
    return bitmap != nullptr && typeid(*bitmap) == typeid(EngineBitmapInfo) ? static_cast<EngineBitmapInfo*>(bitmap)
                                                                            : nullptr;
}

}  // namespace

// The handler comes from plain new and nothing here keeps it, so its lifetime is up to the caller.
RenderHandler* createRenderHandler(const InitParams& params)
{
    return new EngineRenderHandler(params);
}

// Prepares what flush() relies on: vertex streams and buffers, the white texture, one effect slot
// per supported blend mode, and a pool of layer targets taken from the targets the caller
// supplies. The driver is used without a test, so params.driver must not be null.
EngineRenderHandler::EngineRenderHandler(const InitParams& params) : mDriver(params.driver)
{
    using namespace video;
    createVertexStreams(mStreams, 1, (1u << EVA_POSITION) | (1u << EVA_TEXCOORD0) | (1u << EVA_COLOR0));
    // Both buffers start empty. flush() points them at mVertices and mIndices each time it draws.
    mVertexBuffer = mDriver->createBuffer(SBufferDesc(EBT_VERTEX, EBU_NONE, 0, nullptr, false, 1));
    mIndexBuffer = mDriver->createBuffer(SBufferDesc(EBT_INDEX, EBU_NONE, 0, nullptr, false, 1));
    if (mStreams) {
        // The offsets mirror the layout of EngineVertex: two texture floats at 0, four colour
        // bytes at 8 and three position floats at 12. A change to that struct has to be repeated
        // here.
        mStreams->setStream(0, SVertexStream(mVertexBuffer, 12, ECT_FLOAT, 3, sizeof(EngineVertex)), false);
        mStreams->setStream(1, SVertexStream(mVertexBuffer, 0, ECT_FLOAT, 2, sizeof(EngineVertex)), false);
        mStreams->setStream(2, SVertexStream(mVertexBuffer, 8, ECT_UNSIGNED_BYTE, 4, sizeof(EngineVertex)), false);
    }
    // The vectors are resized, not just reserved, because vertices and indices are written by
    // position up to the capacity.
    mVertices.resize(size_t(mVertexCapacity));
    mIndices.resize(size_t(mIndexCapacity));
    // One batch has to exist from the start, since the append methods read mBatches[mCurrentBatch]
    // without testing for an empty list.
    mBatches.resize(1);

    // A small white picture stands in as the texture for solid fills and lines, so that these go
    // through the same vertex format and effects as bitmap fills.
    Image white(Image::kRGBA, 8, 8);
    std::memset(white.data(), 255, size_t(white.pitch()) * 8);
    BitmapDescription d;
    d.kind = BitmapDescription::kRGBA;
    d.width = d.height = 8;
    d.rgbaImage = &white;
    d.name = "None";
    mWhite = static_cast<EngineBitmapInfo*>(createBitmapInfo(d));
    // mWhite is a raw pointer, so the reference taken here is given back by hand in the
    // destructor.
    if (mWhite != nullptr) {
        mWhite->addRef();
    }
    mScratch.reserve(256);

    {
        collada::CColladaDatabase database(kEffectFile);
        const boost::intrusive_ptr<CMaterialRenderer> fx =
            database.constructEffect(mDriver.get(), "swfcore-fx", nullptr);
        // Pairs a blend mode with the technique that draws it. A mode without a registered
        // material is drawn with slot 0, as flushSlot() falls back to it.
        static constexpr struct {
            int32_t mode;
            const char* technique;
        } kFx[] = {{0, "default"},  {1, "default"},  {3, "multiply"}, {4, "screen"},
                   {13, "overlay"}, {23, "default"}, {24, "default"}};
        for (const auto& entry : kFx) {
            registerEffect(entry.mode, fx.get(), entry.technique);
        }
        const boost::intrusive_ptr<CMaterialRenderer> video =
            database.constructEffect(mDriver.get(), "swfcore-video-fx", nullptr);
        // The order must stay in step with drawVideoFrame(), which turns blend modes 3, 4 and 13
        // into 26, 27 and 28 and falls back to kModeVideo for the plain case.
        static constexpr const char* kVideo[] = {"default", "multiply", "screen", "overlay"};
        for (int32_t i = 0; i < 4; ++i) {
            registerEffect(kModeVideo + i, video.get(), kVideo[i]);
        }
    }

    // Uploaded now because line drawing and debug drawing use mWhiteTexture directly, without
    // going through upload().
    if (mWhite != nullptr) {
        mWhite->upload();
        mWhiteTexture = mWhite->getTexture();
    }

    // The first target is a sheet of columns by rows cells, each entered in the pool as a layer of
    // its own. Requiring positive counts also protects the divisions below.
    const RenderTargetRecord& first = params.firstTarget;
    if (first.renderTarget != nullptr && first.texture != nullptr && first.columns > 0 && first.rows > 0) {
        const video::STextureDesc desc = first.texture->getDescription();
        for (int32_t i = 0; i < first.rows; ++i) {
            for (int32_t j = 0; j < first.columns; ++j) {
                BitmapDescription cell;
                cell.kind = BitmapDescription::kRenderTarget;
                cell.width = cell.dataWidth = desc.width / first.columns;
                cell.height = cell.dataHeight = desc.height / first.rows;
                cell.renderTarget = first.renderTarget;
                cell.texture = first.texture;
                auto* bitmap = static_cast<EngineBitmapInfo*>(createBitmapInfo(cell));
                bitmap->addRef();
                // The cell's place as fractions of the shared texture. With two columns, cell j =
                // 1 spans 0.5 to 1. getWidth() of such a bitmap reads the whole texture, so in a
                // texture 1024 wide setRenderTarget() finds the cell's left edge at 0.5 * 1024 =
                // 512.
                bitmap->uMin = float(j) / float(first.columns);
                bitmap->vMin = float(i) / float(first.rows);
                bitmap->uMax = float(j + 1) / float(first.columns);
                bitmap->vMax = float(i + 1) / float(first.rows);
                mPool.push_back(bitmap);
            }
        }
    }
    const RenderTargetRecord& second = params.secondTarget;
    // The second target enters the pool whole. If it is the first one again it is left out, since
    // two pool entries over the same pixels could then be in use together.
    if (second.renderTarget != nullptr && second.texture != nullptr && second.renderTarget != first.renderTarget) {
        const video::STextureDesc desc = second.texture->getDescription();
        BitmapDescription cell;
        cell.kind = BitmapDescription::kRenderTarget;
        cell.width = cell.dataWidth = desc.width;
        cell.height = cell.dataHeight = desc.height;
        cell.renderTarget = second.renderTarget;
        cell.texture = second.texture;
        auto* bitmap = static_cast<EngineBitmapInfo*>(createBitmapInfo(cell));
        bitmap->addRef();
        mPool.push_back(bitmap);
    }
}

// The pool and mWhite hold raw pointers, so the references taken with addRef() are dropped by hand
// before the effects and buffers are let go.
EngineRenderHandler::~EngineRenderHandler()
{
    for (EngineBitmapInfo* bitmap : mPool) {
        bitmap->dropRef();
    }
    mPool.clear();
    mDepthStencil = nullptr;
    mLayers.clear();
    if (mWhite != nullptr) {
        mWhite->dropRef();
    }
    for (EffectSlot& slot : mSlots) {
        slot.material = nullptr;
        slot.renderer = nullptr;
    }
    mStreams = nullptr;
    mVertexBuffer = nullptr;
    mIndexBuffer = nullptr;
}

// Fills the slot for one blend mode and looks up the parameter ids once, so that flush() works
// with numbers instead of names. mode is used as an index without a check and must lie within
// mSlots. Without a renderer or a material the slot stays unusable, and flushSlot() draws that
// mode with slot 0.
void EngineRenderHandler::registerEffect(int32_t mode, video::CMaterialRenderer* renderer, const char* technique)
{
    if (renderer == nullptr) {
        return;
    }
    EffectSlot& slot = mSlots[mode];
    slot.renderer = renderer;
    slot.material = video::CMaterial::allocate(renderer);
    if (!slot.material) {
        return;
    }
    const u8 id = renderer->getTechniqueID(technique);
    // An unknown technique is only logged: the material keeps the technique it started with, and
    // the slot remains usable.
    if (id == kNoTechnique) {
        log_error("unsupported blend mode technique: %s\n", technique);
    } else {
        slot.material->setBaseTechnique(id);
    }
    slot.texture = renderer->getParameterIDBySemantic(video::ESPS_TEXTURE);
    slot.diffuseColor = renderer->getParameterIDBySemantic(video::ESPS_DIFFUSE_COLOR);
    if (slot.diffuseColor == kNoParameter) {
        // A shader symbol of another name gives the parameter its own
        // semantic; the effect still names it after the one it stands for.
        slot.diffuseColor = renderer->getParameterID("Diffuse Color");
    }
    slot.textureCb = renderer->getParameterID("texture-cb", 1);
    slot.textureCr = renderer->getParameterID("texture-cr", 1);
    // The engine names a sampler after the shader symbol that reads it,
    // which cannot hold the effect's hyphen.
    if (slot.textureCb == kNoParameter) {
        slot.textureCb = renderer->getParameterID("textureCb", 1);
    }
    if (slot.textureCr == kNoParameter) {
        slot.textureCr = renderer->getParameterID("textureCr", 1);
    }
    slot.additiveColor = renderer->getParameterID("additive-color", 1);
    slot.blurSize = renderer->getParameterID("blur-size", 1);
    slot.colorMatrix = renderer->getParameterID("color-matrix", 1);
    slot.colorMatrix2 = renderer->getParameterID("color-matrix2", 1);
    slot.textureMap = renderer->getParameterID("texture-map", 1);
    slot.component = renderer->getParameterID("component", 1);
    slot.scale = renderer->getParameterID("scale", 1);
    slot.mapPoint = renderer->getParameterID("map-point", 1);
    slot.mapScale = renderer->getParameterID("map-scale", 1);
    slot.uvMatrix = renderer->getParameterID("uv-matrix", 0);
    // Read back from the material, not taken from id, so that it is also right when the technique
    // was not found.
    slot.baseTechnique = slot.material->getBaseTechnique();
    // A technique may have a variant for textures that keep their alpha in a second texture, named
    // for example "multiply-split". Without one the base technique is stored in its place, so
    // selectTechnique() needs no extra test.
    const std::string split = std::string(technique) + "-split";
    const u8 splitId = renderer->getTechniqueID(split.c_str());
    slot.splitTechnique = splitId == kNoTechnique ? slot.baseTechnique : splitId;
}

// The object is built in memory from swf_new, hence the placement new. Returns null when the
// allocation fails. Callers in this handler that keep the result call addRef() on it.
BitmapInfo* EngineRenderHandler::createBitmapInfo(const BitmapDescription& description)
{
    void* memory = swf_new(sizeof(EngineBitmapInfo));
    if (memory == nullptr) {
        return nullptr;
    }
    return new (memory) EngineBitmapInfo(mDriver.get(), description);
}

// A null texture gives a default description instead of an error. Otherwise the declared size is
// the texture's own.
BitmapDescription EngineRenderHandler::describeTexture(video::ITexture* texture)
{
    BitmapDescription d;
    if (texture == nullptr) {
        return d;
    }
    d.kind = BitmapDescription::kTexture;
    d.width = texture->getSize().Width;
    d.height = texture->getSize().Height;
    d.texture = texture;
    return d;
}

// ---- Frame ----

void EngineRenderHandler::setEngineMatrices(float x0, float y0, float width, float height)
{
    // Builds a perspective in which the stage plane z = 0 exactly fills the view at the eye
    // distance. w reduces to width * near / eye. With near 1, eye 1000 and width 800, w is 0.8 and
    // the x factor 2.5; the right edge lies 400 from the centre, and 400 * 2.5 / 1000 = 1, the
    // edge of the view.
    const float k = 0.5f / (mEyeDistance / mNearPlane);
    const float w = 2.0f * k * width;
    // The height is negative because stage y grows downwards while the view's y grows upwards.
    const float h = -2.0f * k * height;
    const float n = mNearPlane;
    const float f = 200000.0f;
    mProjection.makeZero();
    mProjection[0] = 2.0f * n / w;
    mProjection[5] = 2.0f * n / h;
    mProjection[10] = -(f + n) / (f - n);
    mProjection[11] = -1.0f;
    mProjection[14] = -2.0f * f * n / (f - n);
    mView.makeIdentity();
    // Flips z so that larger stage z lies further away, moves the middle of the stage to the
    // view's axis, and puts the stage plane mEyeDistance in front of the eye.
    mView[10] = -1.0f;
    mView[12] = -x0 - width / 2.0f;
    mView[13] = -y0 - height / 2.0f;
    mView[14] = -mEyeDistance;
    // The vertices already carry the object's matrix when they reach the batch, so the world
    // transform stays the identity.
    mWorld.makeIdentity();
    restoreEngineTransforms();
}

// Sends the stored matrices again without computing them anew, which also serves after something
// else has changed the driver's transforms.
void EngineRenderHandler::restoreEngineTransforms()
{
    mDriver->setTransform(video::ETS_PROJECTION, mProjection);
    mDriver->setTransform(video::ETS_VIEW, mView);
    mDriver->setTransform(video::ETS_WORLD, mWorld);
}

// Opens a frame and must be paired with endDisplay(), which restores what is saved here: three
// transforms, viewport, batching option and clear values. The saving comes before the first change
// to those settings.
void EngineRenderHandler::beginDisplay(const RGBA& /*background*/, int32_t x, int32_t y, int32_t width, int32_t height,
                                       float xMin, float xMax, float yMin, float yMax)
{
    mX0 = xMin;
    mY0 = yMin;
    // The bounds may be given in either direction; the frame size is positive in both cases.
    mFrameWidth = std::fabs(xMax - xMin);
    mFrameHeight = std::fabs(yMax - yMin);
    for (u32 slot = 0; slot < 3; ++slot) {
        mSavedTransforms[slot] = mDriver->getTransform(static_cast<video::E_TRANSFORMATION_STATE>(slot));
    }
    video::IRenderTarget* target = mDriver->getCurrentRenderTarget();
    mSavedViewport = target != nullptr ? target->getViewport() : core::recti();
    mSavedDynamicBatching = mDriver->getOption(kDynamicBatching);
    mSavedClear = mDriver->getClearValues();
    mInDisplay = true;
    // Kept as corners, not as a size: x 10 and width 100 are stored as 10 and 110.
    // setRenderTarget() uses them to restore the viewport when a layer ends.
    mFrameViewport[0] = x;
    mFrameViewport[1] = y;
    mFrameViewport[2] = x + width;
    mFrameViewport[3] = y + height;
    if (target != nullptr) {
        target->setViewport(core::recti(x, y, x + width, y + height));
    }
    resetBatches();
    // This handler joins draws by itself, so the driver's own batching stays off until
    // endDisplay().
    mDriver->setOption(kDynamicBatching, false);
    setEngineMatrices(mX0, mY0, mFrameWidth, mFrameHeight);
}

// The waiting vertices are drawn first, because they still need the player's matrices and
// viewport, which the lines after that replace.
void EngineRenderHandler::endDisplay()
{
    flushPending();
    flush();
    for (u32 slot = 0; slot < 3; ++slot) {
        mDriver->setTransform(static_cast<video::E_TRANSFORMATION_STATE>(slot), mSavedTransforms[slot]);
    }
    if (video::IRenderTarget* target = mDriver->getCurrentRenderTarget()) {
        target->setViewport(mSavedViewport);
    }
    mDriver->setOption(kDynamicBatching, mSavedDynamicBatching);
    mDriver->setClearValues(mSavedClear);
    mInDisplay = false;
}

void EngineRenderHandler::resetBatches()
{
    mBatches.resize(1);
    mCurrentBatch = 0;
    // The batch is emptied before the flush() below, so vertices left over from before are
    // discarded and not drawn into the new frame.
    mBatches[0] = PrimitiveBatch();
    if (mAdditiveEnabled) {
        flush();
        mAdditiveEnabled = false;
    }
    EffectSlot& slot = mSlots[0];
    if (slot.material && slot.renderer) {
        const u8 technique = slot.material->getTechnique();
        // This is a copy of the render state. Nothing changes in the renderer until it is written
        // back with setRenderState(), and the same holds wherever this pattern is used in the
        // handler.
        video::SRenderState state = slot.renderer->getRenderState(technique, 0);
        state.setBlendEnable(true);
        // Shapes are painted in order, later ones over earlier ones, so depth must not decide what
        // shows.
        state.setDepthTestEnable(false);
        state.setPolygonModeFront(video::EPM_FILL);
        state.setPolygonModeBack(video::EPM_FILL);
        state.setStencilTestEnable(false);
        slot.renderer->setRenderState(technique, 0, state);
    }
    // Drawing a mask switches the colour mask off, so a frame starts by making sure that colour is
    // written.
    mDriver->setColorMask(true, true, true, true);
}

// Compares r with the range 0 to the frame size. Rectangles that just touch an edge count as
// visible: with a frame 800 wide, an xMin of 800 passes and 801 does not.
bool EngineRenderHandler::isRectVisible(const Rect& r)
{
    return !(r.xMin > mFrameWidth || r.xMax < 0.0f || r.yMax < 0.0f || r.yMin > mFrameHeight);
}

int32_t EngineRenderHandler::getMaxTextureSize()
{
    // One number has to hold for both directions, so the smaller limit is taken. 2048 stands in
    // when the driver reports none.
    const int32_t size = int32_t(std::min(mDriver->getLimits().MaxTextureWidth, mDriver->getLimits().MaxTextureHeight));
    return size > 0 ? size : 2048;
}

// Mode 1 makes flush() place the next batch behind the one just drawn; other modes start again
// from vertex 0. The capacity can grow here but does not shrink.
void EngineRenderHandler::setBufferMode(int32_t mode, int32_t capacity)
{
    mBufferMode = mode;
    growCapacity(capacity, capacity);
}

void EngineRenderHandler::setLibraryContext(LibraryContext* context)
{
    mContext = context;
    // The old context's glyph texture must not stay behind. If the new one has no texture yet, the
    // pointer stays null and flush() looks for it again.
    mGlyphTexture = nullptr;
    if (context != nullptr && context->getGlyphProvider() != nullptr) {
        if (auto* bitmap = dynamic_cast<EngineBitmapInfo*>(context->getGlyphProvider()->getBitmap())) {
            mGlyphTexture = bitmap->getTexture();
        }
    }
}

// ---- State ----

void EngineRenderHandler::setBlendMode(int32_t mode)
{
    // While a mask is being written, blend modes asked for by its content are ignored, as they
    // would replace the mask mode. endSubmitMask() leaves this state by setting mBlendMode
    // directly.
    if (mBlendMode == kModeMask) {
        return;
    }
    video::IRenderTarget* current = mDriver->getCurrentRenderTarget();
    // Plain blending into something other than the window, such as a layer, uses its own mode and
    // therefore its own effect slot.
    if (mode == 0 && current != nullptr && current != mDriver->getWindowRenderTarget(0)) {
        mode = kModeOffscreen;
    }
    if (mode != mBlendMode) {
        // flushSlot() reads mBlendMode when the batch is drawn, so the waiting vertices must go
        // out under the old mode.
        flush();
        mBlendMode = mode;
    }
}

void EngineRenderHandler::fillFrom(EngineFillState& fill, const RGBA& color, BitmapInfo* bitmap,
                                   const Matrix& bitmapMatrix, int32_t kind)
{
    // The colour transform clamped as ColorTransform::clamp does, and the
    // additive test, in one pass: every replayed fill comes here.
    bool additive = false;
    for (int i = 0; i < 4; ++i) {
        const ColorTransform::Channel& in = mColorTransform.channels[i];
        ColorTransform::Channel& out = fill.colorTransform.channels[i];
        out.mul = swfcore::clamp(in.mul, 0.0f, 1.0f);
        out.add = swfcore::clamp(in.add, -255.0f, 255.0f);
        // A positive add switches the additive colour on. An add of -20 stays in the stored
        // transform but leaves the flag as it was.
        additive = additive || out.add > 0.0f;
    }
    fill.hasAdditive = additive;
    fill.kind = kind;
    fill.color = color;
    fill.bitmap = bitmap;
    fill.bitmapMatrix = bitmapMatrix;
}

// A miss costs no more than building the fill again: 0.0 and -0.0 differ bit for bit though they
// mean the same. call keeps solid and bitmap fills apart even when the other inputs agree.
bool EngineFillInputs::sameAs(int32_t otherCall, const ColorTransform& otherTransform, const RGBA& otherColor,
                              BitmapInfo* otherBitmap, const Matrix& otherMatrix, int32_t otherClamp) const
{
    // Bit for bit: equal inputs give the same fill whatever their values.
    return call == otherCall && bitmap == otherBitmap && clamp == otherClamp &&
           std::memcmp(&colorTransform, &otherTransform, sizeof colorTransform) == 0 &&
           std::memcmp(&color, &otherColor, sizeof color) == 0 &&
           std::memcmp(&bitmapMatrix, &otherMatrix, sizeof bitmapMatrix) == 0;
}

void EngineFillInputs::set(int32_t newCall, const ColorTransform& newTransform, const RGBA& newColor,
                           BitmapInfo* newBitmap, const Matrix& newMatrix, int32_t newClamp)
{
    call = newCall;
    colorTransform = newTransform;
    color = newColor;
    bitmap = newBitmap;
    bitmapMatrix = newMatrix;
    clamp = newClamp;
}

void EngineRenderHandler::fillColor(int32_t side, const RGBA& color)
{
    // Side 1 has its own fill and other values share entry 0; entry 2 belongs to lines.
    // mFillInputs describes what mFills[index] was built from, so code that changes one of these
    // fills in another way must update the inputs too, or the next equal call returns early and
    // leaves the wrong fill in place.
    const int32_t index = side == 1 ? 1 : 0;
    EngineFillInputs& last = mFillInputs[index];
    const Matrix identity;
    if (last.sameAs(EngineFillInputs::kColor, mColorTransform, color, mWhite, identity, 0)) {
        return;
    }
    EngineFillState& fill = mFills[index];
    fillFrom(fill, color, mWhite, identity, EngineFillState::kSolid);
    // fillFrom() stored the raw colour. A solid fill takes the whole transform, multiply and add,
    // into its vertex colour here, so flush() need not add anything for it.
    fill.color = fill.colorTransform.apply(color);
    last.set(EngineFillInputs::kColor, mColorTransform, color, mWhite, identity, 0);
}

void EngineRenderHandler::fillBitmap(int32_t side, BitmapInfo* bitmap, const Matrix& matrix, int32_t clamp)
{
    const int32_t index = side == 1 ? 1 : 0;
    EngineFillInputs& last = mFillInputs[index];
    // Replayed fills of one bitmap under one colour transform come one
    // after the other: the fill made for the first serves the rest.
    if (last.sameAs(EngineFillInputs::kBitmap, mColorTransform, RGBA(), bitmap, matrix, clamp)) {
        return;
    }
    EngineFillState& fill = mFills[index];
    fillFrom(fill, RGBA(), bitmap, matrix, clamp != 0 ? EngineFillState::kClamped : EngineFillState::kRepeated);
    const auto& ch = fill.colorTransform.channels;
    // A bitmap fill carries the multipliers in its vertex colour: a factor of 0.5 gives 127.5, cut
    // to 127. The add part cannot be expressed that way and goes through setAdditiveColor()
    // instead.
    fill.color.r = clamp_byte(ch[0].mul * 255.0f);
    fill.color.g = clamp_byte(ch[1].mul * 255.0f);
    fill.color.b = clamp_byte(ch[2].mul * 255.0f);
    fill.color.a = clamp_byte(ch[3].mul * 255.0f);
    last.set(EngineFillInputs::kBitmap, mColorTransform, RGBA(), bitmap, matrix, clamp);
}

void EngineRenderHandler::lineColor(const RGBA& color)
{
    // The line style lives in entry 2 and has no remembered inputs, so it is computed on each
    // call.
    mFills[2].kind = EngineFillState::kSolid;
    mFills[2].color = mColorTransform.apply(color);
}

// Kept in the shape's own units. drawLineStrip() scales it by the current matrix.
void EngineRenderHandler::lineWidth(float width)
{
    mFills[2].width = width;
}

// A batch is drawn with the one texture that is current at its flush, so a change of texture ends
// the batch. This makes the texture order of the draws decide how well they join.
void EngineRenderHandler::setTexture(video::ITexture* texture)
{
    if (texture != mTexture) {
        flush();
        mTexture = texture;
    }
}

// The colour is a parameter of the whole batch, not of a vertex, so a new one ends the batch.
// Differences up to 1e-6 are treated as equal, so that rounding does not split batches. If the
// additive colour was off, the waiting vertices were made without it and are flushed as well.
void EngineRenderHandler::setAdditiveColor(float r, float g, float b, float a)
{
    const float color[4] = {r, g, b, a};
    bool same = mAdditiveEnabled;
    for (int i = 0; i < 4 && same; ++i) {
        same = std::fabs(mAdditiveColor[i] - color[i]) <= 1e-6f;
    }
    if (!same) {
        flush();
    }
    std::memcpy(mAdditiveColor, color, sizeof color);
    mAdditiveEnabled = true;
}

// ---- Vertices ----

void EngineRenderHandler::to3D(EngineVertex* vertices, int32_t count)
{
    if (mIgnore3D || mTransforms.size() == 0 || count <= 0) {
        return;
    }
    // Works in place on x, y and z. The stride of a whole vertex steps over the texture
    // coordinates and colours.
    transformPoints3D(&vertices[0].x, int32_t(sizeof(EngineVertex)), count);
}

// Sets the additive colour and the texture first, since both may flush, and writes the vertices
// after that. With indexCount above zero the result points into the batch and has to be followed
// by commitIndexed() with the same counts; otherwise it points into mScratch and the caller
// appends it.
EngineVertex* EngineRenderHandler::buildFillVertices(const EngineFillState& fill, const float* points,
                                                     const uint8_t* fringe, int32_t count, int32_t indexCount)
{
    if (fill.hasAdditive) {
        const auto& ch = fill.colorTransform.channels;
        setAdditiveColor(ch[0].add / 255.0f, ch[1].add / 255.0f, ch[2].add / 255.0f, ch[3].add / 255.0f);
    } else if (mAdditiveEnabled) {
        flush();
        mAdditiveEnabled = false;
    }
    EngineBitmapInfo* bitmap = engine_bitmap(fill.bitmap);
    if (bitmap != nullptr && !bitmap->hasTexture()) {
        // The first use of a bitmap creates its texture, after which this step is skipped.
        bitmap->upload();
    }
    video::ITexture* texture = bitmap != nullptr ? bitmap->getTexture() : mWhiteTexture;
    setTexture(texture);
    const bool textured = fill.kind == EngineFillState::kRepeated || fill.kind == EngineFillState::kClamped;
    float uScale = 0.0f;
    float vScale = 0.0f;
    if (textured && fill.bitmap != nullptr) {
        if (texture != nullptr) {
            texture->setWrapAll(fill.kind == EngineFillState::kRepeated ? video::ETW_REPEAT : video::ETW_CLAMP_TO_EDGE);
        }
        // The engine's bitmap is final: its sizes are read without a
        // virtual call.
        const float w = float(bitmap != nullptr ? bitmap->getWidth() : fill.bitmap->getWidth());
        const float h = float(bitmap != nullptr ? bitmap->getHeight() : fill.bitmap->getHeight());
        // Turns bitmap pixels into texture coordinates. uMax accounts for pictures that fill only
        // part of their texture: with a width of 100 and uMax 0.5, pixel 50 gives u = 0.25. A size
        // of zero gives 0 instead of a division by zero.
        uScale = w != 0.0f ? fill.bitmap->uMax / w : 0.0f;
        vScale = h != 0.0f ? fill.bitmap->vMax / h : 0.0f;
    }
    // Indexed vertices go straight into the batch, after anything above
    // has flushed; strips are still to be stitched, so they wait in the
    // scratch.
    EngineVertex* out = nullptr;
    if (indexCount > 0) {
        out = reserveIndexed(count, indexCount);
    } else {
        mScratch.resize(size_t(count));
        out = mScratch.data();
    }
    // Copies, so that the stores into the vertices (which could alias this
    // handler's members) do not make the loop read them again.
    const Matrix world = mMatrix;
    const Matrix bm = fill.bitmapMatrix;
    const RGBA color = fill.color;
    for (int32_t i = 0; i < count; ++i) {
        const float x = points[2 * i];
        const float y = points[2 * i + 1];
        EngineVertex& v = out[i];
        v.x = world.a * x + world.b * y + world.tx;
        v.y = world.c * x + world.d * y + world.ty;
        v.z = 0.0f;
        if (textured) {
            // The bitmap matrix is applied to the untransformed point, so the picture stays fixed
            // to the shape while the world matrix moves both.
            v.u = (bm.a * x + bm.b * y + bm.tx) * uScale;
            v.v = (bm.c * x + bm.d * y + bm.ty) * vScale;
        } else {
            v.u = v.v = 0.0f;
        }
        v.color[0] = color.r;
        v.color[1] = color.g;
        v.color[2] = color.b;
        // A fringe byte of 0 marks a vertex that is fully transparent. The alpha is interpolated
        // across the triangle, which fades the shape's edge out.
        v.color[3] = fringe != nullptr && fringe[i] == 0 ? 0 : color.a;
    }
    return out;
}

// Growing may move the vectors, so pointers into mVertices or mIndices taken earlier are no longer
// valid after a call. Smaller requests change nothing.
void EngineRenderHandler::growCapacity(int32_t vertices, int32_t indices)
{
    if (vertices > mVertexCapacity) {
        mVertexCapacity = vertices;
        mVertices.resize(size_t(vertices));
    }
    if (indices > mIndexCapacity) {
        mIndexCapacity = indices;
        mIndices.resize(size_t(indices));
    }
}

void EngineRenderHandler::startNextBatch(bool continueAfter)
{
    // Taken as a copy because push_back() below may move the list.
    const PrimitiveBatch done = mBatches[size_t(mCurrentBatch)];
    PrimitiveBatch next;
    if (continueAfter) {
        // The new batch begins where the last one ended: first vertex 100 with 20 vertices gives
        // 120. The data already drawn stays in place in front of it.
        next.firstVertex = done.firstVertex + done.vertexCount;
        next.firstIndex = done.firstIndex + done.indexCount;
        mBatches.push_back(next);
        mCurrentBatch = int32_t(mBatches.size()) - 1;
        return;
    }
    // Starts over at vertex 0 and index 0 with a single empty batch, so the same memory is filled
    // again.
    mBatches.resize(1);
    mBatches[0] = next;
    mCurrentBatch = 0;
}

// Appends vertices that have one index each. Triangle strips are joined into one by repeating the
// first and last vertex, which adds triangles without area between them. Two strips of four
// vertices take 5 and then 6 entries, 11 in all: a0 a1 a2 a3 a3, b0 b0 b1 b2 b3 b3.
void EngineRenderHandler::appendStrip(const EngineVertex* vertices, int32_t count, int32_t primitive)
{
    if (count <= 0) {
        return;
    }
    {
        const PrimitiveBatch& b = mBatches[size_t(mCurrentBatch)];
        // The 2 allows for both repeated vertices, whether or not this request needs them.
        const int32_t end = b.firstVertex + b.vertexCount + count + 2;
        // A batch holds one kind of primitive, has to fit the buffers and must stay within 16-bit
        // indices. On an empty batch flush() draws nothing, and this merely sets the primitive.
        if (end >= std::min(mVertexCapacity, mIndexCapacity) || primitive != b.primitive || end > kIndexLimit) {
            flush();
            // Indices are 16-bit: once positions would pass them, the
            // buffers start again from vertex 0.
            if (mBatches[size_t(mCurrentBatch)].firstVertex + count + 2 > kIndexLimit) {
                startNextBatch(false);
            }
            mBatches[size_t(mCurrentBatch)].primitive = primitive;
        }
    }
    // Looked up again, because flush() may have moved the list or changed the current batch.
    PrimitiveBatch& b = mBatches[size_t(mCurrentBatch)];
    const int32_t need = b.firstVertex + b.vertexCount + count + 2;
    // After a flush the request may still be larger than the whole buffer, so the buffers grow to
    // fit it. Without this the writes below would run past the end.
    growCapacity(need, std::max(need, b.firstIndex + b.indexCount + count + 2));
    int32_t v = b.firstVertex + b.vertexCount;
    int32_t i = b.firstIndex + b.indexCount;
    const bool strip = primitive == video::EPT_TRIANGLE_STRIP;
    auto put = [&](const EngineVertex& vertex) {
        mVertices[size_t(v)] = vertex;
        mIndices[size_t(i)] = uint16_t(v);
        ++v;
        ++i;
    };
    // The first strip of a batch has nothing before it to be joined to, so its first vertex is not
    // repeated.
    if (strip && b.vertexCount > 0) {
        put(vertices[0]);
    }
    for (int32_t k = 0; k < count; ++k) {
        put(vertices[k]);
    }
    if (strip) {
        put(vertices[count - 1]);
    }
    b.vertexCount = v - b.firstVertex;
    b.indexCount = i - b.firstIndex;
    // Drawn at once, since a second line strip in the same batch would be connected to the end of
    // this one.
    if (primitive == video::EPT_LINE_STRIP) {
        flush();
    }
}

void EngineRenderHandler::appendIndexed(const EngineVertex* vertices, int32_t count, const uint16_t* indices,
                                        int32_t indexCount)
{
    // An empty request returns before reserving, so it does not end the current batch.
    if (count <= 0 || indexCount <= 0) {
        return;
    }
    std::memcpy(reserveIndexed(count, indexCount), vertices, size_t(count) * sizeof(EngineVertex));
    commitIndexed(count, indices, indexCount);
}

// Makes room for count vertices and indexCount indices in the current batch and returns where the
// vertices go. The batch's counts do not change until commitIndexed(), and a flush or another
// reservation in between would make the returned pointer useless.
EngineVertex* EngineRenderHandler::reserveIndexed(int32_t count, int32_t indexCount)
{
    {
        const PrimitiveBatch& b = mBatches[size_t(mCurrentBatch)];
        // The index limit counts vertices: a batch may end at 65536, since its last index is then
        // 65535.
        if (b.firstVertex + b.vertexCount + count >= mVertexCapacity ||
            b.firstIndex + b.indexCount + indexCount > mIndexCapacity || b.primitive != video::EPT_TRIANGLES ||
            b.firstVertex + b.vertexCount + count > kIndexLimit) {
            flush();
            if (mBatches[size_t(mCurrentBatch)].firstVertex + count > kIndexLimit) {
                startNextBatch(false);
            }
            mBatches[size_t(mCurrentBatch)].primitive = video::EPT_TRIANGLES;
        }
    }
    const PrimitiveBatch& b = mBatches[size_t(mCurrentBatch)];
    const int32_t base = b.firstVertex + b.vertexCount;
    // The buffers grow when the request is larger than they are. The address is taken after this
    // step, as growing may move them.
    growCapacity(base + count + 1, b.firstIndex + b.indexCount + indexCount);
    return &mVertices[size_t(base)];
}

// Finishes what reserveIndexed() began and must be given the same counts. The request's indices
// start at 0, so each is moved by the vertices before it: with base 120, index 3 becomes 123.
void EngineRenderHandler::commitIndexed(int32_t count, const uint16_t* indices, int32_t indexCount)
{
    PrimitiveBatch& b = mBatches[size_t(mCurrentBatch)];
    const int32_t base = b.firstVertex + b.vertexCount;
    uint16_t* out = &mIndices[size_t(b.firstIndex + b.indexCount)];
    for (int32_t k = 0; k < indexCount; ++k) {
        // An index past the request's vertices would read another request's.
        const int32_t index = indices[k] < count ? indices[k] : 0;
        out[k] = uint16_t(base + index);
    }
    b.vertexCount += count;
    b.indexCount += indexCount;
}

// ---- Drawing ----

void EngineRenderHandler::drawMesh(const DrawRequest& request)
{
    if (request.kind == DrawRequest::kLineStrip) {
        drawLineStrip(request);
        return;
    }
    drawFill(request);
}

void EngineRenderHandler::drawFill(const DrawRequest& request)
{
    const EngineFillState& fill = mFills[0];
    // With both parts at zero the alpha comes out as 0 whatever the picture holds, so nothing
    // would show.
    const auto& alpha = fill.colorTransform.channels[3];
    if (alpha.mul == 0.0f && alpha.add == 0.0f) {
        return;
    }
    if (fill.kind == EngineFillState::kSolid && fill.color.a == 0) {
        return;
    }
    if (request.coordinates == nullptr || request.vertexCount == 0) {
        return;
    }
    // The fringe record: one alpha byte per vertex, then the rectilinear
    // flag.
    const auto* fringe = static_cast<const uint8_t*>(request.fringe);
    const bool flat = mIgnore3D || mTransforms.size() == 0;
    // Straight horizontal and vertical edges stay that way as long as the matrix has no rotation
    // or skew and no 3D transform applies. They need no soft edge, so the fringe is left out.
    if (fringe != nullptr && fringe[request.vertexCount] != 0 && mMatrix.b == 0.0f && mMatrix.c == 0.0f && flat) {
        return;
    }
    const bool indexed = request.indices != nullptr && request.indexCount > 0;
    // For an indexed request these vertices already lie in the batch. to3D() changes them there,
    // and nothing before commitIndexed() may flush.
    EngineVertex* vertices =
        buildFillVertices(fill, request.coordinates, fringe, request.vertexCount, indexed ? request.indexCount : 0);
    to3D(vertices, request.vertexCount);
    if (indexed) {
        commitIndexed(request.vertexCount, request.indices, request.indexCount);
        return;
    }
    appendStrip(vertices, request.vertexCount,
                request.kind == DrawRequest::kTriangleStrip ? video::EPT_TRIANGLE_STRIP : video::EPT_TRIANGLES);
}

void EngineRenderHandler::drawLineStrip(const DrawRequest& request)
{
    if (request.coordinates == nullptr || request.vertexCount == 0) {
        return;
    }
    // The mean of the two scales times the line's width: scales of 2 and 4 with width 3 give (2 +
    // 4) * 3 * 0.5 = 9. The absolute values are needed because x_scale() is negative for mirrored
    // matrices.
    const float width = (std::fabs(x_scale(mMatrix)) + std::fabs(y_scale(mMatrix))) * mFills[2].width * 0.5f;
    // The width is part of the render state that flush() sets, not of the vertices, so the old
    // width has to be used up first.
    if (width != mLineWidthPixels) {
        flush();
        mLineWidthPixels = width;
    }
    setTexture(mWhiteTexture);
    mScratch.resize(request.vertexCount);
    // Copies, as in buildFillVertices.
    const Matrix m = mMatrix;
    const RGBA color = mFills[2].color;
    EngineVertex* out = mScratch.data();
    for (int32_t i = 0; i < request.vertexCount; ++i) {
        const float x = request.coordinates[2 * i];
        const float y = request.coordinates[2 * i + 1];
        EngineVertex& v = out[i];
        v.u = v.v = 0.0f;
        v.x = m.a * x + m.b * y + m.tx;
        v.y = m.c * x + m.d * y + m.ty;
        v.z = 0.0f;
        v.color[0] = color.r;
        v.color[1] = color.g;
        v.color[2] = color.b;
        v.color[3] = color.a;
    }
    to3D(mScratch.data(), request.vertexCount);
    appendStrip(mScratch.data(), request.vertexCount, video::EPT_LINE_STRIP);
    render_counters().lines += 1;
    render_counters().drawCalls += 1;
}

void EngineRenderHandler::drawBitmap(const Matrix& m, BitmapInfo* bitmap, const Rect& r, const Rect& uv,
                                     const RGBA& color)
{
    float p[4][2];
    m.transformPoint(p[0][0], p[0][1], r.xMin, r.yMin);
    m.transformPoint(p[1][0], p[1][1], r.xMax, r.yMin);
    m.transformPoint(p[2][0], p[2][1], r.xMin, r.yMax);
    // Under a matrix without perspective a rectangle becomes a parallelogram, so the fourth corner
    // follows from the other three: (0, 0), (10, 0) and (0, 5) give (10, 5).
    p[3][0] = p[1][0] + p[2][0] - p[0][0];
    p[3][1] = p[1][1] + p[2][1] - p[0][1];
    // Comes after the fourth corner is known, as the call takes the four together.
    if (mPixelSnap) {
        snapQuad(p[0], p[1], p[2], p[3], false);
    }
    EngineBitmapInfo* engineBitmap = engine_bitmap(bitmap);
    video::ITexture* texture = mWhiteTexture;
    if (engineBitmap != nullptr) {
        engineBitmap->upload();
        texture = engineBitmap->getTexture();
    }
    if (texture != nullptr) {
        // Clamped so that filtering at the border does not pull in pixels from the opposite side.
        texture->setWrapAll(video::ETW_CLAMP_TO_EDGE);
    }
    setTexture(texture);
    const float us[4] = {uv.xMin, uv.xMax, uv.xMin, uv.xMax};
    const float vs[4] = {uv.yMin, uv.yMin, uv.yMax, uv.yMax};
    EngineVertex quad[4];
    for (int i = 0; i < 4; ++i) {
        quad[i].u = us[i];
        quad[i].v = vs[i];
        quad[i].x = p[i][0];
        quad[i].y = p[i][1];
        quad[i].z = 0.0f;
        quad[i].color[0] = color.r;
        quad[i].color[1] = color.g;
        quad[i].color[2] = color.b;
        quad[i].color[3] = color.a;
    }
    to3D(quad, 4);
    // The corners run top left, top right, bottom left, bottom right. The two triangles share the
    // diagonal between corners 1 and 2.
    static constexpr uint16_t kQuad[6] = {0, 1, 2, 1, 2, 3};
    appendIndexed(quad, 4, kQuad, 6);
}

void EngineRenderHandler::drawGlyphBatch(const GlyphBatch& /*batch*/, Character* /*character*/)
{
    // Glyph batches are built by the glyph cache, which has not landed: no
    // caller makes one yet.
}

void EngineRenderHandler::drawVideoFrame(const Matrix& matrix, BitmapInfo* luma, BitmapInfo* chromaBlue,
                                         BitmapInfo* chromaRed, const Rect& coordinates, const Rect& uv,
                                         const RGBA& color)
{
    // Uploads the plane if needed. A bitmap of another class, or null, gives no texture.
    auto textureOf = [](BitmapInfo* bitmap) -> video::ITexture* {
        auto* engineBitmap = dynamic_cast<EngineBitmapInfo*>(bitmap);
        if (engineBitmap == nullptr) {
            return nullptr;
        }
        engineBitmap->upload();
        return engineBitmap->getTexture();
    };
    setTexture(textureOf(luma));
    video::ITexture* cb = textureOf(chromaBlue);
    video::ITexture* cr = textureOf(chromaRed);
    // flush() reads the chroma textures when it draws, so a batch waiting with the old pair goes
    // out before they change.
    if (cb != mChroma[0] || cr != mChroma[1]) {
        flush();
        mChroma[0] = cb;
        mChroma[1] = cr;
    }
    int32_t mode = mBlendMode;
    // Video needs effects that combine three planes, so the blend modes that have a video
    // counterpart are mapped to it. Modes 26 to 28 are already video modes and stay.
    switch (mode) {
    case 3:
        mode = 26;
        break;
    case 4:
        mode = 27;
        break;
    case 13:
        mode = 28;
        break;
    case 26:
    case 27:
    case 28:
        break;
    default:
        mode = kModeVideo;
        break;
    }
    if (mode != mBlendMode) {
        flush();
        mBlendMode = mode;
    }
    // drawBitmap takes the current texture from its bitmap.
    drawBitmap(matrix, luma, coordinates, uv, color);
    // Drawn at once, so that the video effect and its planes apply to this frame alone. The blend
    // mode then returns to 0, and the caller sets it again for what follows.
    flush();
    mBlendMode = 0;
}

// Draws a fill together with a second texture, the map, whose coordinates come from mUvMatrix. The
// matrix relates rectangle a under m1 to rectangle b under m2 by the size, position and rotation
// of the two.
void EngineRenderHandler::drawMappedMesh(const DrawRequest& request, BitmapInfo* map, const Rect& a, const Rect& b,
                                         const Matrix& m1, const Matrix& m2)
{
    const float aw = a.xMax - a.xMin;
    const float ah = a.yMax - a.yMin;
    const float bw = b.xMax - b.xMin;
    const float bh = b.yMax - b.yMin;
    // The width of b under m2 divided by the width of a under m1: 200 over 100 gives 2. A
    // rectangle without width gives 0 instead of a division by zero, and the height works the same
    // way.
    const float sx = (aw * x_scale(m1)) != 0.0f ? x_scale(m2) * bw / (aw * x_scale(m1)) : 0.0f;
    const float sy = (ah * y_scale(m1)) != 0.0f ? y_scale(m2) * bh / (ah * y_scale(m1)) : 0.0f;
    float ax, ay, bx, by;
    m1.transformPoint(ax, ay, a.xMin, a.yMin);
    m2.transformPoint(bx, by, b.xMin, b.yMin);
    // The distance between the two origins, measured in widths of b: ax 30, bx 10 and a width of
    // 200 give -0.1.
    const float tx = (x_scale(m2) * bw) != 0.0f ? -(ax - bx) / (x_scale(m2) * bw) : 0.0f;
    const float ty = (y_scale(m2) * bh) != 0.0f ? -(ay - by) / (y_scale(m2) * bh) : 0.0f;
    const float angle = m2.getRotation() - m1.getRotation();
    core::matrix4 s;
    s.makeIdentity();
    s[0] = sx;
    s[5] = sy;
    core::matrix4 t;
    t.makeIdentity();
    t[12] = tx;
    t[13] = ty;
    core::matrix4 r;
    r.makeIdentity();
    r[0] = std::cos(angle);
    r[1] = std::sin(angle);
    r[4] = -std::sin(angle);
    r[5] = std::cos(angle);
    // Matrix products depend on order, so these three cannot be rearranged without moving the map.
    mUvMatrix = s * t * r;
    auto* engineMap = dynamic_cast<EngineBitmapInfo*>(map);
    if (engineMap != nullptr) {
        engineMap->upload();
    }
    mMapTexture = engineMap != nullptr ? engineMap->getTexture() : nullptr;
    if (mBlendMode != kModeTextureMap) {
        flush();
        mBlendMode = kModeTextureMap;
    }
    drawFill(request);
    // mMapTexture and mUvMatrix are single values read at flush time, so the mesh is drawn before
    // another one can replace them.
    if (mBlendMode != 0) {
        flush();
        mBlendMode = 0;
    }
}

// ---- Flush ----

int32_t EngineRenderHandler::flushSlot() const
{
    // Debug drawing overrides the blend mode. Otherwise the range test protects the array access,
    // and a mode without a material falls back to slot 0.
    if (mDebugDrawMode != 0) {
        return kModeDebug;
    }
    if (mBlendMode >= 0 && mBlendMode < kSlotCount && mSlots[mBlendMode].material) {
        return mBlendMode;
    }
    return 0;
}

// Gives the texture to the material and switches between the base and split techniques, depending
// on whether the texture keeps its alpha in a separate one.
void EngineRenderHandler::selectTechnique(EffectSlot& slot, video::ITexture* texture)
{
    if (slot.texture != kNoParameter) {
        slot.material->setParameterTexture(slot.texture, 0, texture);
    }
    const bool split = texture != nullptr && texture->getAlphaTexture();
    const u8 wanted = split ? slot.splitTechnique : slot.baseTechnique;
    const u8 current = slot.material->getTechnique();
    if (wanted == current) {
        return;
    }
    // The render state belongs to a technique, so the current one is carried over. Otherwise the
    // new technique would draw with whatever state it was last given.
    const video::SRenderState previous = slot.renderer->getRenderState(current, 0);
    slot.material->setBaseTechnique(wanted);
    slot.renderer->setRenderState(slot.material->getTechnique(), 0, previous);
}

// Writes the mask settings into the technique that is current, so it has to run after
// selectTechnique().
void EngineRenderHandler::applyMaskState(EffectSlot& slot, int32_t state)
{
    const u8 technique = slot.material->getTechnique();
    video::SRenderState rs = slot.renderer->getRenderState(technique, 0);
    if (state == 1 || state == 2) {
        // Both test against the current mask level; writing a mask (1)
        // raises the level where it draws and writes no colour, drawing
        // under a mask (2) leaves the level as it is.
        const bool writingMask = state == 1;
        rs.setStencilTestEnable(true);
        rs.setStencilFunc(video::ECFN_EQUAL);
        rs.setStencilFuncRef(mStencilReference);
        rs.setStencilFuncMask(0xFF);
        rs.setStencilOpFail(video::ESO_KEEP);
        rs.setStencilOpZFail(video::ESO_KEEP);
        rs.setStencilOpZPass(writingMask ? video::ESO_INCR : video::ESO_KEEP);
        rs.setBlendEnable(!writingMask);
        // The colour mask belongs to the driver and outlasts this material, which is why the other
        // branch switches it on again.
        mDriver->setColorMask(!writingMask, !writingMask, !writingMask, !writingMask);
    } else {
        rs.setStencilTestEnable(false);
        rs.setBlendEnable(true);
        mDriver->setColorMask(true, true, true, true);
    }
    slot.renderer->setRenderState(technique, 0, rs);
}

void EngineRenderHandler::applyDebugMaterial()
{
    EffectSlot& slot = mSlots[kModeDebug];
    if (!slot.material) {
        return;
    }
    const u8 technique = slot.material->getTechnique();
    video::SRenderState rs = slot.renderer->getRenderState(technique, 0);
    rs.LineWidth = 1.0f;
    // Mode 1 shows filled, blended triangles in a colour per draw call. Other debug modes draw the
    // triangles' outlines.
    rs.setBlendEnable(mDebugDrawMode == 1);
    rs.setDepthTestEnable(false);
    const video::E_POLYGON_MODE mode = mDebugDrawMode == 1 ? video::EPM_FILL : video::EPM_LINE;
    rs.setPolygonModeFront(mode);
    rs.setPolygonModeBack(mode);
    slot.renderer->setRenderState(technique, 0, rs);
    mDriver->setColorMask(true, true, true, true);
}

// Draws the current batch and opens the next. It works from the state as it is now, so callers
// flush before changing a texture, blend mode, mask state or effect parameter. With an empty batch
// it returns after the glyph step, which makes repeated calls harmless to the picture.
void EngineRenderHandler::flush()
{
    // Glyphs written since the last flush reach the texture before anything
    // draws with it.
    upload_glyph_caches(mContext);
    // The glyph texture exists from the first glyph written into it.
    if (mGlyphTexture == nullptr && mContext != nullptr && mContext->getGlyphProvider() != nullptr) {
        if (auto* bitmap = dynamic_cast<EngineBitmapInfo*>(mContext->getGlyphProvider()->getBitmap())) {
            mGlyphTexture = bitmap->getTexture();
        }
    }
    if (mBatches.empty()) {
        return;
    }
    PrimitiveBatch& b = mBatches[size_t(mCurrentBatch)];
    if (b.vertexCount == 0) {
        return;
    }
    const zkf::debugger::ProfilerScope scope("[SwfCore] flush", nullptr, get_profiler_category(SPC_RENDER));
    const int32_t slotIndex = flushSlot();
    if (mDebugDrawMode != 0) {
        applyDebugMaterial();
    }
    video::ITexture* texture = mDebugDrawMode != 0 ? mWhiteTexture : mTexture;
    EffectSlot& slot = mSlots[slotIndex];
    if (mDebugDrawMode == 1) {
        // The number of draws so far selects the colour, so neighbouring batches can be told
        // apart. The stored vertex colours are overwritten, which is possible because they belong
        // to this batch alone.
        const RGBA c = debug_color_for_draw_call(render_counters().drawCalls);
        for (int32_t i = 0; i < b.vertexCount; ++i) {
            uint8_t* color = mVertices[size_t(b.firstVertex + i)].color;
            color[0] = c.r;
            color[1] = c.g;
            color[2] = c.b;
            color[3] = 204;
        }
    } else if (mDebugDrawMode == 2) {
        for (int32_t i = 0; i < b.vertexCount; ++i) {
            uint8_t* color = mVertices[size_t(b.firstVertex + i)].color;
            color[0] = color[1] = color[2] = 255;
            color[3] = 128;
        }
    }
    RenderCounters& counters = render_counters();
    // A strip of n indices makes n - 2 triangles, counting the empty ones that join strips: 11
    // indices give 9. Lists take three indices for each triangle, and lines count as none.
    counters.triangles += b.primitive == video::EPT_TRIANGLE_STRIP ? b.indexCount - 2
                          : b.primitive == video::EPT_TRIANGLES    ? b.indexCount / 3
                                                                   : 0;
    counters.drawCalls += 1;
    if (slot.material) {
        selectTechnique(slot, texture);
        // The chroma planes are used as a pair; with one missing, neither is set.
        if (mChroma[0] != nullptr && mChroma[1] != nullptr) {
            if (slot.textureCb != kNoParameter) {
                slot.material->setParameterTexture(slot.textureCb, 0, mChroma[0]);
            }
            if (slot.textureCr != kNoParameter) {
                slot.material->setParameterTexture(slot.textureCr, 0, mChroma[1]);
            }
        }
        if (slot.diffuseColor != kNoParameter) {
            // Tells the effect by ones or zeros whether the texture holds nothing but alpha, in
            // which case it has no colour of its own to offer.
            const bool alphaOnly = texture != nullptr && texture->getPixelFormat() == video::EPF_A8;
            const float v = alphaOnly ? 1.0f : 0.0f;
            slot.material->setParameterVector4(slot.diffuseColor, 0, core::vector4df(v, v, v, v));
        }
        if (slot.additiveColor != kNoParameter) {
            // The white texture belongs to solid fills, whose colour already includes the add from
            // fillColor(); adding it here would count it twice. The glyph texture is left out as
            // well.
            const bool additive = mAdditiveEnabled && texture != mGlyphTexture && texture != mWhiteTexture;
            slot.material->setParameterVector4(
                slot.additiveColor, 0,
                additive ? core::vector4df(mAdditiveColor[0], mAdditiveColor[1], mAdditiveColor[2], mAdditiveColor[3])
                         : core::vector4df(0, 0, 0, 0));
        }
        const float width = texture != nullptr ? float(texture->getSize().Width) : 0.0f;
        const float height = texture != nullptr ? float(texture->getSize().Height) : 0.0f;
        // The blur size is passed as a fraction of the texture: 4 over a width of 512 gives
        // 0.0078125. Without a size the parameter is left alone, which also avoids dividing by
        // zero.
        if (slotIndex == kModeBlurX && slot.blurSize != kNoParameter && width > 0.0f) {
            slot.material->setParameter(slot.blurSize, 0, mBlurSize / width);
        } else if (slotIndex == kModeBlurY && slot.blurSize != kNoParameter && height > 0.0f) {
            slot.material->setParameter(slot.blurSize, 0, mBlurSize / height);
        } else if (slotIndex == kModeColorMatrix) {
            if (slot.colorMatrix != kNoParameter) {
                core::matrix4 m;
                std::memcpy(m.pointer(), mColorMatrix, sizeof mColorMatrix);
                slot.material->setParameterMatrix(slot.colorMatrix, 0, m);
            }
            if (slot.colorMatrix2 != kNoParameter) {
                slot.material->setParameterVector4(
                    slot.colorMatrix2, 0,
                    core::vector4df(mColorOffset[0], mColorOffset[1], mColorOffset[2], mColorOffset[3]));
            }
        } else if (slotIndex == kModeDisplacement) {
            if (slot.textureMap != kNoParameter) {
                slot.material->setParameterTexture(slot.textureMap, 0, mMapTexture);
            }
            if (slot.component != kNoParameter) {
                slot.material->setParameter(slot.component, 0, float(mComponent));
            }
            if (slot.scale != kNoParameter) {
                slot.material->setParameter(slot.scale, 0, core::vector2df(mScale[0], mScale[1]));
            }
            if (slot.mapPoint != kNoParameter) {
                slot.material->setParameter(slot.mapPoint, 0, core::vector2df(mMapPoint[0], mMapPoint[1]));
            }
            if (slot.mapScale != kNoParameter) {
                slot.material->setParameter(slot.mapScale, 0, core::vector2df(mMapScale[0], mMapScale[1]));
            }
        }
        if (slotIndex == kModeTextureMap) {
            if (slot.textureMap != kNoParameter) {
                slot.material->setParameterTexture(slot.textureMap, 0, mMapTexture);
            }
            if (slot.uvMatrix != kNoParameter) {
                slot.material->setParameterMatrix(slot.uvMatrix, 0, mUvMatrix);
            }
        }
        // Debug drawing ignores masks, so that hidden shapes show too.
        applyMaskState(slot, mDebugDrawMode != 0 ? 0 : mMaskState);
        if (b.primitive == video::EPT_LINE_STRIP) {
            const u8 technique = slot.material->getTechnique();
            video::SRenderState rs = slot.renderer->getRenderState(technique, 0);
            // The width was worked out in drawLineStrip(), which flushes before changing it, so it
            // matches the lines in this batch.
            rs.LineWidth = mLineWidthPixels;
            slot.renderer->setRenderState(technique, 0, rs);
        }
        mDriver->setMaterial(slot.material);
    }
    // The observer sees the batch just before it is drawn. The pointers lead into vectors that may
    // move when they grow, so they should not be kept after the call.
    if (mDrawObserver != nullptr) {
        mDrawObserver(mDrawObserverUser, b, slotIndex, texture, mVertices.data(), mIndices.data());
    }
    const int32_t endVertex = b.firstVertex + b.vertexCount;
    // The data runs from vertex 0 to the end of this batch, even if the batch starts later,
    // because the indices count from the start of the array. The pointers are passed again on each
    // flush, as growCapacity() may have moved the vectors.
    mVertexBuffer->reset(u32(size_t(endVertex) * sizeof(EngineVertex)), mVertices.data(), false);
    mVertexBuffer->setDirty(0);
    mIndexBuffer->reset(u32(size_t(b.firstIndex + b.indexCount) * sizeof(uint16_t)), mIndices.data(), false);
    mIndexBuffer->setDirty(0);
    if (mStreams) {
        mStreams->setVertexCount(u32(endVertex));
        // The index offset is in bytes, two for each 16-bit index: a first index of 30 gives 60.
        mDriver->draw(mStreams,
                      video::SIndexStream(mIndexBuffer, u32(2 * b.firstIndex), u32(b.indexCount), u32(b.firstVertex),
                                          u32(endVertex), video::EIT_16BIT, u16(b.primitive)));
    }
    startNextBatch(mBufferMode == 1);
}

// ---- Masks ----

void EngineRenderHandler::setMaskState(int32_t state)
{
    // flush() applies mMaskState to the whole batch, so vertices waiting under the old state are
    // drawn first.
    if (state != mMaskState) {
        flush();
        mMaskState = state;
    }
}

void EngineRenderHandler::clearStencil()
{
    EffectSlot& slot = mSlots[flushSlot()];
    if (slot.material) {
        const u8 technique = slot.material->getTechnique();
        video::SRenderState rs = slot.renderer->getRenderState(technique, 0);
        rs.setStencilTestEnable(true);
        slot.renderer->setRenderState(technique, 0, rs);
        mDriver->setMaterial(slot.material);
    }
    mDriver->setClearStencil(0);
    mDriver->clearBuffers(4);
}

// Starts writing a mask. Each level draws where the stencil equals the depth before it and raises
// it by one: the first mask turns 0 into 1, and a mask inside it turns 1 into 2 only where the
// first one drew. Content therefore shows in the overlap of the nested masks.
void EngineRenderHandler::beginSubmitMask()
{
    render_counters().masks += 1;
    if (mBlendMode != kModeMask) {
        flush();
        mBlendMode = kModeMask;
    }
    // Only the outermost mask clears the stencil. A nested one needs the levels already written.
    if (mMaskDepth == 0) {
        clearStencil();
    }
    const int32_t before = mMaskDepth;
    mMaskDepth += 1;
    setMaskState(1);
    // Set after setMaskState(), whose flush still draws the waiting vertices against the old
    // reference.
    mStencilReference = uint8_t(before);
}

// Ends the writing of the mask and starts drawing under it. The mask's own vertices are flushed
// while the mask mode and state still hold; after that the reference becomes the new depth, so
// with one mask open content draws where the stencil is 1.
void EngineRenderHandler::endSubmitMask()
{
    if (mBlendMode != 0) {
        flush();
        mBlendMode = 0;
    }
    setMaskState(2);
    mStencilReference = uint8_t(mMaskDepth);
}

void EngineRenderHandler::disableMask()
{
    // The depth does not go below zero, so an extra call does no harm to the count.
    if (mMaskDepth > 0) {
        mMaskDepth -= 1;
    }
    if (mMaskDepth == 0) {
        // The flush inside this call draws the masked content with its reference still in place,
        // so the reference is reset only afterwards.
        setMaskState(0);
        mStencilReference = 0;
    }
}

// ---- Layers ----

EngineBitmapInfo* EngineRenderHandler::acquireLayerTarget(int32_t minWidth, int32_t minHeight)
{
    // Takes the first free pool entry that is large enough and marks it as used. setRenderTarget()
    // clears the mark when the layer has been resolved.
    for (EngineBitmapInfo* bitmap : mPool) {
        if (!bitmap->inUse && bitmap->getWidth() >= minWidth && bitmap->getHeight() >= minHeight) {
            bitmap->inUse = true;
            return bitmap;
        }
    }
    BitmapDescription d;
    d.kind = BitmapDescription::kRenderTarget;
    // New layers copy the size of the first pool entry, which makes them fit for reuse and lets
    // them share the depth-stencil buffer. With an empty pool, a frame of 800 by 600 gives 1024 by
    // 1024.
    if (!mPool.empty()) {
        d.dataWidth = mPool[0]->getWidth();
        d.dataHeight = mPool[0]->getHeight();
    } else {
        d.dataWidth = next_power_of_two(std::max(1, mFrameViewport[2] - mFrameViewport[0]));
        d.dataHeight = next_power_of_two(std::max(1, mFrameViewport[3] - mFrameViewport[1]));
    }
    // A target larger than the pool's layers (or asked for before any
    // display sized them) must not be cut to them.
    d.dataWidth = std::max(d.dataWidth, next_power_of_two(std::max(1, minWidth)));
    d.dataHeight = std::max(d.dataHeight, next_power_of_two(std::max(1, minHeight)));
    d.width = d.dataWidth;
    d.height = d.dataHeight;
    d.name = "PostProcess";
    // No target or texture is passed in, so the bitmap's constructor makes both at once at the
    // data size.
    auto* bitmap = static_cast<EngineBitmapInfo*>(createBitmapInfo(d));
    if (bitmap == nullptr) {
        return nullptr;
    }
    bitmap->addRef();
    // The first layer made here fixes the size of the shared buffer.
    if (!mDepthStencil) {
        mDepthStencil =
            mDriver->createRenderBuffer(video::EPF_DEPTH24_STENCIL8, core::dimension2di(d.dataWidth, d.dataHeight), 0);
    }
    // The shared depth-stencil buffer serves the layers of its size; a
    // layer of another size gets one of its own, which its target keeps.
    boost::intrusive_ptr<video::IRenderBuffer> depthStencil = mDepthStencil;
    if (depthStencil && depthStencil->getSize() != core::dimension2di(d.dataWidth, d.dataHeight)) {
        depthStencil =
            mDriver->createRenderBuffer(video::EPF_DEPTH24_STENCIL8, core::dimension2di(d.dataWidth, d.dataHeight), 0);
    }
    if (depthStencil) {
        if (auto* target = dynamic_cast<video::CFrameBufferRenderTarget*>(bitmap->getRenderTarget())) {
            target->setRenderBuffer(video::EAT_DEPTH_STENCIL, depthStencil.get(), 0, false);
        }
    }
    bitmap->inUse = true;
    mPool.push_back(bitmap);
    return bitmap;
}

// A bitmap opens a layer: drawing goes to a pooled target until a call with null closes it and
// copies the result into that bitmap, the owner. Layers nest, and null closes the one opened last.
void EngineRenderHandler::setRenderTarget(BitmapInfo* target)
{
    if (target != nullptr) {
        auto* owner = dynamic_cast<EngineBitmapInfo*>(target);
        EngineBitmapInfo* pooled =
            owner != nullptr ? acquireLayerTarget(owner->getWidth(), owner->getHeight()) : acquireLayerTarget();
        // The pooled target is handed back when the layer cannot be opened, or it would stay
        // marked as used.
        if (owner == nullptr || pooled == nullptr || pooled->getRenderTarget() == nullptr) {
            if (pooled != nullptr) {
                pooled->inUse = false;
            }
            return;
        }
        mLayers.push_back(LayerEntry{pooled, owner, pooled});
        mDriver->pushRenderTarget(pooled->getRenderTarget());
        // A pooled target may be one cell of a larger texture, so the viewport starts at the
        // cell's corner. It has the owner's size, not the cell's.
        const int32_t x = int32_t(pooled->uMin * float(pooled->getWidth()));
        const int32_t y = int32_t(pooled->vMin * float(pooled->getHeight()));
        pooled->getRenderTarget()->setViewport(core::recti(x, y, x + owner->getWidth(), y + owner->getHeight()));
        setEngineMatrices(0.0f, 0.0f, float(mStageWidth), float(mStageHeight));
        // The layer is cleared to transparent black, so that undrawn parts stay see-through. The
        // driver's clear values are put back right after.
        const video::SClearValues previous = mDriver->getClearValues();
        mDriver->setClearColor(video::SColor(0, 0, 0, 0));
        mDriver->clearBuffers(7);
        mDriver->setClearValues(previous);
        return;
    }
    // Closing with no layer open does nothing.
    if (mLayers.empty()) {
        return;
    }
    // The waiting vertices belong to the layer, so they are drawn before its target is removed.
    flush();
    mDriver->popRenderTarget();
    if (video::IRenderTarget* current = mDriver->getCurrentRenderTarget()) {
        current->setViewport(core::recti(mFrameViewport[0], mFrameViewport[1], mFrameViewport[2], mFrameViewport[3]));
    }
    LayerEntry& entry = mLayers.back();
    EngineBitmapInfo* source = entry.current;
    EngineBitmapInfo* owner = entry.owner;
    // resolvePass() takes its viewport from mFrameViewport, so the owner's rectangle is put there
    // for the pass and the frame's is restored after it.
    const int32_t saved[4] = {mFrameViewport[0], mFrameViewport[1], mFrameViewport[2], mFrameViewport[3]};
    mFrameViewport[0] = mFrameViewport[1] = 0;
    mFrameViewport[2] = owner->getWidth();
    mFrameViewport[3] = owner->getHeight();
    Rect quad{0.0f, float(owner->getWidth()), 0.0f, float(owner->getHeight())};
    // The size of the cell in pixels. The owner covers only part of it: an owner 300 wide in a
    // cell of 512 reads up to 300 / 512 = 0.5859375. An empty cell gives 0 instead of a division
    // by zero.
    const float su = float(source->getWidth()) * (source->uMax - source->uMin);
    const float sv = float(source->getHeight()) * (source->vMax - source->vMin);
    Rect uv{0.0f, su != 0.0f ? float(owner->getWidth()) / su : 0.0f, 0.0f,
            sv != 0.0f ? float(owner->getHeight()) / sv : 0.0f};
    if (mBlendMode != kModeResolve) {
        flush();
        mBlendMode = kModeResolve;
    }
    setEngineMatrices(0.0f, 0.0f, float(owner->getWidth()), float(owner->getHeight()));
    resolvePass(entry, true, quad, uv);
    std::memcpy(mFrameViewport, saved, sizeof saved);
    // The target becomes free only once its picture has been copied out. entry refers into
    // mLayers, so this has to come before pop_back().
    entry.pooled->inUse = false;
    mLayers.pop_back();
    mBlendMode = 0;
}

// Draws the layer's current picture into the other bitmap of the pair, pooled target or owner, and
// makes that one current. Further passes would therefore go back and forth between the two.
void EngineRenderHandler::resolvePass(LayerEntry& entry, bool intoTarget, const Rect& quad, const Rect& uv)
{
    EngineBitmapInfo* source = entry.current;
    EngineBitmapInfo* destination = source == entry.pooled ? entry.owner : entry.pooled;
    // The destination needs a texture before a render target can be placed over it.
    destination->upload();
    if (intoTarget && destination->getRenderTarget() == nullptr && destination->getTexture() != nullptr) {
        // The owner becomes a target over its own texture.
        boost::intrusive_ptr<video::IRenderTarget> made = mDriver->createRenderTarget();
        if (auto* frameBuffer = dynamic_cast<video::CFrameBufferRenderTarget*>(made.get())) {
            frameBuffer->attachTexture(video::EAT_COLOR, destination->getTexture(), 0);
        }
        // The bitmap keeps the target, so a later pass finds it and does not make another.
        destination->setRenderTarget(made.get());
    }
    video::IRenderTarget* target = destination->getRenderTarget();
    const bool pushed = intoTarget && target != nullptr;
    if (pushed) {
        mDriver->pushRenderTarget(target);
        core::recti viewport(mFrameViewport[0], mFrameViewport[1], mFrameViewport[2], mFrameViewport[3]);
        // When both bitmaps share one texture, the pass is limited to its own rectangle by the
        // scissor, set before the clear, so that the rest of the texture is left alone. The
        // rectangle is also cut to the texture's bounds.
        if (source->getTexture() == destination->getTexture()) {
            viewport = core::recti(std::max(0, viewport.UpperLeftCorner.X), std::max(0, viewport.UpperLeftCorner.Y),
                                   std::min(source->getWidth(), viewport.LowerRightCorner.X),
                                   std::min(source->getHeight(), viewport.LowerRightCorner.Y));
            target->setScissor(viewport);
            target->setScissorEnabled(true);
        }
        target->setViewport(viewport);
        mDriver->setColorMask(true, true, true, true);
        mDriver->clearBuffers(7);
    }
    // Converts a fraction of the cell into a fraction of the texture: a cell from 0.5 to 1 turns
    // 0.5 into 0.75.
    const float u0 = source->uMin + (source->uMax - source->uMin) * uv.xMin;
    const float u1 = source->uMin + (source->uMax - source->uMin) * uv.xMax;
    const float v0 = source->vMin + (source->vMax - source->vMin) * uv.yMin;
    const float v1 = source->vMin + (source->vMax - source->vMin) * uv.yMax;
    EngineVertex quadVertices[4];
    const float xs[4] = {quad.xMin, quad.xMax, quad.xMin, quad.xMax};
    const float ys[4] = {quad.yMin, quad.yMin, quad.yMax, quad.yMax};
    const float us[4] = {u0, u1, u0, u1};
    const float vs[4] = {v0, v0, v1, v1};
    for (int i = 0; i < 4; ++i) {
        quadVertices[i].x = xs[i];
        quadVertices[i].y = ys[i];
        quadVertices[i].u = us[i];
        quadVertices[i].v = vs[i];
    }
    if (source->getTexture() != nullptr) {
        source->getTexture()->setWrapAll(video::ETW_CLAMP_TO_EDGE);
    }
    setTexture(source->getTexture());
    static constexpr uint16_t kQuad[6] = {0, 1, 2, 1, 2, 3};
    appendIndexed(quadVertices, 4, kQuad, 6);
    // Has to happen while the destination is still the driver's target; after the pop the quad
    // would land elsewhere.
    flush();
    if (pushed) {
        // Switched off again so that later drawing into this target is not cut to the rectangle.
        target->setScissorEnabled(false);
        mDriver->popRenderTarget();
    }
    // Goes back to the matrices of the frame, replacing those the caller set for the quad.
    setEngineMatrices(mX0, mY0, mFrameWidth, mFrameHeight);
    entry.current = destination;
}

// Lets go of the textures this handler and its materials refer to, so that their owners can free
// them. Batches still waiting on a texture are drawn before its pointer is cleared.
void EngineRenderHandler::releaseTextures()
{
    mDriver->setMaterial(nullptr);
    if (mTexture != nullptr) {
        flush();
        mTexture = nullptr;
    }
    if (mChroma[0] != nullptr || mChroma[1] != nullptr) {
        flush();
        mChroma[0] = mChroma[1] = nullptr;
    }
    // flush() finds the glyph texture again through the library context.
    mGlyphTexture = nullptr;
    for (EffectSlot& slot : mSlots) {
        if (!slot.material) {
            continue;
        }
        if (slot.texture != kNoParameter) {
            slot.material->setParameterTexture(slot.texture, 0, static_cast<video::ITexture*>(nullptr));
            // The split technique suits only a texture with separate alpha, so without a texture
            // the material returns to its base.
            slot.material->setBaseTechnique(slot.baseTechnique);
        }
        if (slot.textureCb != kNoParameter) {
            slot.material->setParameterTexture(slot.textureCb, 0, static_cast<video::ITexture*>(nullptr));
        }
        if (slot.textureCr != kNoParameter) {
            slot.material->setParameterTexture(slot.textureCr, 0, static_cast<video::ITexture*>(nullptr));
        }
    }
}

}  // namespace swfcore
