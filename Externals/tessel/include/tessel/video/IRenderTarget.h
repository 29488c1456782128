#pragma once

#include "tessel/IReferenceCounted.h"
#include "tessel/core/dimension2d.h"
#include "tessel/core/rect.h"
#include "tessel/core/tessel_types.h"
#include "tessel/core/vector2d.h"

namespace tessel::video {

class IVideoDriver;

// Something the driver draws into: the window or a set of textures and render
// buffers. The driver binds the target on top of its stack lazily, so the
// setters here reach the graphics interface only for that target.
//
// The area fields (origin, margin, orientation) serve the window target,
// which can show only part of its surface and be turned by quarter turns;
// every other target keeps them at 0 and its area is its whole surface.
class IRenderTarget : public IReferenceCounted {
public:
    // Viewport and scissor start as the whole target.
    IRenderTarget(IVideoDriver* driver, const core::dimension2di& size, u32 antialiasingMode);
    ~IRenderTarget() override = default;
    IRenderTarget(const IRenderTarget&) = delete;
    IRenderTarget& operator=(const IRenderTarget&) = delete;

    // Makes this target the graphics interface's output; called by the
    // driver's commit only.
    virtual void bind() = 0;
    // Called by the commit when another target takes over.
    virtual void unbind() = 0;

    IVideoDriver* getDriver() const { return m_driver; }
    const core::dimension2di& getSize() const { return m_size; }
    u32 getAntialiasingMode() const { return m_antialiasingMode; }

    // Each rectangle is clamped to the target. On the target the driver
    // draws into, the pending batch is drawn first, as it was collected for
    // the old rectangle.
    void setViewport(const core::recti& viewport);
    const core::recti& getViewport() const { return m_viewport; }
    void setScissor(const core::recti& scissor);
    const core::recti& getScissor() const { return m_scissor; }
    void setScissorEnabled(bool enabled);
    bool isScissorEnabled() const { return m_scissorEnabled; }

    // Set when the next commit must bind this target again although it is
    // the bound one (its attachments changed, say).
    bool needsRebind() const { return m_needsRebind; }
    void setNeedsRebind(bool needsRebind) { m_needsRebind = needsRebind; }

    // The area inside the whole surface, its offset and the rest of the
    // surface beside it. The whole surface is (margin + size).
    core::recti getArea() const { return core::recti(m_areaOrigin, m_size); }
    const core::vector2di& getAreaOrigin() const { return m_areaOrigin; }
    const core::vector2di& getMargin() const { return m_margin; }
    core::dimension2di getSurfaceSize() const
    {
        return core::dimension2di(m_margin.X + m_size.Width, m_margin.Y + m_size.Height);
    }
    // Clamps `area` to the whole surface and makes it the target's area.
    void setArea(const core::recti& area);
    // The whole surface took a new size (the window was resized; `surface`
    // counts in the device's own orientation): the area keeps its origin and
    // margin and takes the rest. A viewport or scissor that covered the whole
    // area covers the new one; another keeps its place, clamped to the area.
    void resizeSurface(core::dimension2di surface);

    // Quarter turns (0 to 3) of the picture on the device. The area, the
    // viewport and the scissor stay on the same physical pixels.
    u32 getOrientation() const { return m_orientation; }
    void setOrientation(u32 orientation);

    // Between area coordinates and the device's, which count from the
    // surface's corner in the device's own orientation.
    core::vector2di toDeviceSpace(core::vector2di point) const;
    core::vector2di fromDeviceSpace(core::vector2di point) const;
    core::recti toDeviceSpace(const core::recti& rect) const;
    core::recti fromDeviceSpace(const core::recti& rect) const;

protected:
    // The size of a target that learns it later (from its first attachment).
    void setSize(const core::dimension2di& size) { m_size = size; }

private:
    bool isDriversCurrentTarget() const;
    core::recti clampToTarget(core::recti rect) const;

    IVideoDriver* m_driver;
    core::dimension2di m_size;
    core::recti m_viewport;
    core::recti m_scissor;
    u32 m_antialiasingMode;
    bool m_scissorEnabled = false;
    bool m_needsRebind = true;
    core::vector2di m_areaOrigin{0, 0};
    core::vector2di m_margin{0, 0};
    u32 m_orientation = 0;
};

}  // namespace tessel::video
