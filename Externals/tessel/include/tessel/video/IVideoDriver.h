#pragma once

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/dimension2d.h"
#include "tessel/core/matrix4.h"
#include "tessel/core/tessel_types.h"
#include "tessel/core/vector2d.h"
#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"
#include "tessel/video/SColor.h"

namespace tessel {
class CZkfDevice;
}

namespace tessel::video {

class CTextureManager;
class IBuffer;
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

protected:
    // Back-end hooks. drawPendingBatch answers whether anything was drawn.
    virtual bool drawPendingBatch() { return false; }
    virtual void flushCommands() {}
    virtual void applyTransform(E_TRANSFORMATION_STATE /*slot*/, const core::matrix4& /*matrix*/) {}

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
};

}  // namespace tessel::video
