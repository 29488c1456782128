#pragma once

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/dimension2d.h"
#include "tessel/core/matrix4.h"
#include "tessel/core/rect.h"
#include "tessel/core/tessel_types.h"
#include "tessel/core/vector2d.h"
#include "tessel/video/CRenderTargetStack.h"
#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"
#include "tessel/video/SClearRecord.h"
#include "tessel/video/SColor.h"

namespace tessel {
class CZkfDevice;
}

namespace tessel::video {

class CTextureManager;
class IBuffer;
class IRenderTarget;
class ITexture;
struct SBufferDesc;
struct STextureDesc;

// Bits of the driver's option word.
enum E_DRIVER_OPTION : u32 {
    EDO_DYNAMIC_BATCHING = 2,
};

// Arguments of IVideoDriver::flush.
enum E_FLUSH_FLAG : u32 {
    EFF_DRAW_PENDING_BATCH = 1,
    EFF_FLUSH_COMMANDS = 2,
};

// Slots of the transforms the driver keeps.
enum E_TRANSFORMATION_STATE : u32 {
    ETS_PROJECTION = 0,
    ETS_VIEW = 1,
    ETS_WORLD = 2,
    ETS_COUNT = 3,
};

// The state every video driver shares: its option word, the transforms,
// the clear colour and whether a batch is being collected. Back ends override
// the hooks that reach the graphics API.
class IVideoDriver : public IReferenceCounted {
public:
    // `supportedOptions` limits what setOption can switch on.
    explicit IVideoDriver(u32 supportedOptions) : m_supportedOptions(supportedOptions) {}
    // A driver made by `device`, which outlives it.
    IVideoDriver(CZkfDevice* device, u32 supportedOptions) : m_supportedOptions(supportedOptions), m_device(device) {}

    // The driver family as bit flags (null 0, desktop OpenGL 16).
    virtual u32 getDriverType() const = 0;

    CZkfDevice* getDevice() const { return m_device; }
    const char* getDriverName() const { return DriverName.c_str(); }
    const char* getRendererName() const { return RendererName.c_str(); }
    const char* getVendorName() const { return VendorName.c_str(); }

    // The window's new size: the window area keeps its margin and takes the
    // rest.
    virtual void onResize(const core::dimension2di& size);
    // The whole window: the area's size plus its margin.
    core::vector2di getScreenSize() const { return m_screenAreaSize + m_screenAreaMargin; }

    // Quarter turns (0 to 3) of the picture on the screen.
    u32 getScreenRotation() const { return m_screenRotation; }
    void setScreenRotation(u32 rotation) { m_screenRotation = rotation & 3; }

    // The whole option word.
    u32 getOptions() const { return m_options; }

    // True when any bit of `mask` is set.
    bool getOption(u32 mask) const { return (m_options & mask) != 0; }

    // Switching on sets only the supported bits of `mask`. Switching dynamic
    // batching off while a batch is collected draws that batch first, so no
    // geometry is lost between the two modes.
    virtual void setOption(u32 mask, bool on);

    // E_FLUSH_FLAG bits; answers whether a pending batch was drawn.
    virtual bool flush(u32 flags);

    // Flushes with `flags` when a batch is being collected (setting a
    // material calls this before the state changes).
    bool flushIfBatching(u32 flags) { return m_isBatching && flush(flags); }
    bool isBatching() const { return m_isBatching; }

    // Changing the projection or view transform draws the pending batch
    // first: the batch was collected under the old one.
    void setTransform(E_TRANSFORMATION_STATE slot, const core::matrix4& matrix);
    const core::matrix4& getTransform(E_TRANSFORMATION_STATE slot) const
    {
        return m_transforms[slot < ETS_COUNT ? slot : ETS_WORLD];
    }

    // The colour of the next buffer clear; the clear state becomes dirty
    // only when the colour changes.
    void setClearColor(SColor color)
    {
        if (color == m_clearColor) {
            return;
        }
        m_clearColor = color;
        m_clearColorDirty = true;
    }
    SColor getClearColor() const { return m_clearColor; }
    bool isClearColorDirty() const { return m_clearColorDirty; }

    // Whether the driver has `feature` (an E_VIDEO_DRIVER_FEATURE). A bit
    // past the last feature is reported and answers false.
    bool queryFeature(u32 feature) const;
    // Switches one feature on or off; a bit past the last feature is
    // reported and ignored.
    void setFeature(u32 feature, bool on);
    // Feature n is bit n % 32 of word n / 32.
    u32 getFeatureWord(u32 word) const { return word < 2 ? m_features[word] : 0; }

    CTextureManager* getTextureManager() const { return m_textureManager; }

    // A new texture of this driver for `desc`, named `name`; null when the
    // driver refuses the description.
    virtual boost::intrusive_ptr<ITexture> createTexture(const char* name, const STextureDesc& desc);
    // A new buffer of this driver for `desc`; null when the driver makes none.
    virtual boost::intrusive_ptr<IBuffer> createBuffer(const SBufferDesc& desc);

    // ---- Render targets: the stack, deferred clears and read-back ----
    // Pushing and popping change only the stack; the top target is bound
    // when something draws, clears, reads or presents. A push onto a full
    // stack is refused with a message.
    bool pushRenderTarget(const boost::intrusive_ptr<IRenderTarget>& target) { return m_renderTargets.push(target); }
    boost::intrusive_ptr<IRenderTarget> popRenderTarget() { return m_renderTargets.pop(); }
    IRenderTarget* getCurrentRenderTarget() const { return m_renderTargets.getTop(); }
    const CRenderTargetStack& getRenderTargetStack() const { return m_renderTargets; }
    // Binds the top target when needed and runs the clears recorded for it.
    void commitRenderTarget() { m_renderTargets.commitIfNeeded(); }
    // Records a clear of the top target with the clear values of now.
    void clearBuffers(u32 flags) { m_renderTargets.clearBuffers(flags); }
    // The values a clear writes (the clear colour is setClearColor's).
    SClearValues getClearValues() const;
    void setClearValues(const SClearValues& values);

    // Copies `rect` of the top target, clipped to its area, into
    // `destination`. A `pitch` of 0 packs the rows; `rotation` 0 undoes the
    // window's orientation. False when nothing is left after clipping.
    bool readPixelsChecked(const core::recti& rect, u32 pixelFormat, u32 pitch, void* destination, u32 rowOrder,
                           u32 rotation, bool skipCommit)
    {
        return m_renderTargets.readPixels(rect, pixelFormat, pitch, destination, rowOrder, rotation, skipCommit);
    }
    bool writePixelsChecked(const core::recti& rect, u32 pixelFormat, u32 pitch, const void* source, u32 rowOrder)
    {
        return m_renderTargets.writePixels(rect, pixelFormat, pitch, source, rowOrder);
    }
    // Turns a projection by the window's orientation while the window is the
    // target on top.
    void applyOrientationToMatrix(core::matrix4& matrix) const { m_renderTargets.applyOrientationToMatrix(matrix); }
    // The antialiasing mode a new render target gets: `mode`, with
    // EAAM_INHERITED taken from the application's settings, or EAAM_NONE with
    // a warning when the driver cannot multisample render targets.
    u32 checkRenderTargetMultisampling(u32 mode) const;
    // Clips a textured rectangle to `clip`, moving its texture coordinates
    // and, when given, its four corner colours (upper left, lower left, lower
    // right, upper right) with it. False when nothing is left.
    static bool clipTexturedRectangle(core::recti& destination, core::rectf& source, const core::recti& clip,
                                      SColor* colors);
    // Frame-buffer limits the concrete driver states at start-up.
    u8 getMaxColorAttachments() const { return m_maxColorAttachments; }
    u8 getMaxSamples() const { return m_maxSamples; }
    void setFramebufferLimits(u8 maxColorAttachments, u8 maxSamples)
    {
        m_maxColorAttachments = maxColorAttachments;
        m_maxSamples = maxSamples;
    }
    // ---- end of render targets ----

protected:
    // Back-end hooks. drawPendingBatch answers whether anything was drawn.
    virtual bool drawPendingBatch() { return false; }
    virtual void flushCommands() {}
    virtual void applyTransform(E_TRANSFORMATION_STATE /*slot*/, const core::matrix4& /*matrix*/) {}

    // ---- Render-target hooks of the graphics interface ----
    // Clears the bound target with the driver's clear values.
    virtual void clearImpl(u32 /*flags*/) {}
    // Reads or writes a device-space rectangle of the bound target.
    virtual bool readPixels(const core::recti& /*rect*/, u32 /*pixelFormat*/, u32 /*pitch*/, u32 /*rowOrder*/,
                            u32 /*rotation*/, void* /*destination*/)
    {
        return false;
    }
    virtual bool writePixels(const core::recti& /*rect*/, u32 /*pixelFormat*/, u32 /*pitch*/, u32 /*rowOrder*/,
                             const void* /*source*/)
    {
        return false;
    }
    virtual void setViewportImpl(const core::recti& /*viewport*/) {}
    virtual void setScissorImpl(bool /*enabled*/, const core::recti& /*scissor*/) {}
    // ---- end of render-target hooks ----

    void setBatching(bool batching) { m_isBatching = batching; }
    void clearClearColorDirty() { m_clearColorDirty = false; }
    void setTextureManager(CTextureManager* manager) { m_textureManager = manager; }
    // The window area a concrete driver starts with.
    void setScreenArea(const core::vector2di& size, const core::vector2di& margin)
    {
        m_screenAreaSize = size;
        m_screenAreaMargin = margin;
    }

    // Filled by the concrete driver.
    std::string DriverName;
    std::string RendererName;
    std::string VendorName;

private:
    u32 m_options = 0;
    u32 m_supportedOptions;
    bool m_isBatching = false;
    bool m_clearColorDirty = false;
    SColor m_clearColor;
    // Owned by the concrete driver, which creates it with its back end.
    CTextureManager* m_textureManager = nullptr;
    core::matrix4 m_transforms[ETS_COUNT];
    CZkfDevice* m_device = nullptr;
    // The part of the window the driver draws into, and the rest of the
    // window beside it.
    core::vector2di m_screenAreaSize;
    core::vector2di m_screenAreaMargin;
    u32 m_screenRotation = 0;
    // No feature until the concrete driver states what it has.
    u32 m_features[2] = {0, 0};

    // ---- Render-target state ----
    friend class CRenderTargetStack;
    friend class IRenderTarget;
    CRenderTargetStack m_renderTargets{*this};
    // The clear values beside the clear colour.
    f32 m_clearDepth = 1.0f;
    u8 m_colorMask[4] = {1, 1, 1, 1};
    u8 m_clearStencil = 0;
    u8 m_maxColorAttachments = 1;
    u8 m_maxSamples = 0;
    // ---- end of render-target state ----
};

}  // namespace tessel::video
