/*
 * Keeps a render target's viewport, scissor and usable area, and converts rectangles between the
 * target's own coordinates and those of a surface turned by quarter turns. Setters store clamped
 * rectangles; they reach the driver at once only while this target is the driver's current one.
 * m_size is the size of the area, m_areaOrigin its corner on the surface and m_margin what the
 * surface has beyond it, so a change to one of them affects the conversions and the clamping
 * alike.
 */
#include "tessel/video/IRenderTarget.h"

#include <utility>

#include "tessel/video/IVideoDriver.h"

namespace tessel::video {

IRenderTarget::IRenderTarget(IVideoDriver* driver, const core::dimension2di& size, u32 antialiasingMode)
    : m_driver(driver),
      m_size(size),
      m_viewport(0, 0, size.Width, size.Height),
      m_scissor(0, 0, size.Width, size.Height),
      m_antialiasingMode(antialiasingMode)
{
}

bool IRenderTarget::isDriversCurrentTarget() const
{
    return m_driver != nullptr && m_driver->getCurrentRenderTarget() == this;
}

// The lower right corner is cut to the size first and the upper left one is then held at or before
// it, so width and height never turn negative. On an 800x600 target (900,100)-(1000,200) becomes
// (800,100)-(800,200), which is empty.
core::recti IRenderTarget::clampToTarget(core::recti rect) const
{
    rect.LowerRightCorner.X = core::min_(rect.LowerRightCorner.X, m_size.Width);
    rect.LowerRightCorner.Y = core::min_(rect.LowerRightCorner.Y, m_size.Height);
    rect.UpperLeftCorner.X = core::max_(rect.UpperLeftCorner.X, 0);
    rect.UpperLeftCorner.Y = core::max_(rect.UpperLeftCorner.Y, 0);
    rect.UpperLeftCorner.Y = core::min_(rect.UpperLeftCorner.Y, rect.LowerRightCorner.Y);
    rect.UpperLeftCorner.X = core::min_(rect.UpperLeftCorner.X, rect.LowerRightCorner.X);
    return rect;
}

void IRenderTarget::setViewport(const core::recti& viewport)
{
    if (!isDriversCurrentTarget()) {
        m_viewport = clampToTarget(viewport);
        return;
    }
    // The pending batch is drawn while the old rectangle still stands: the
    // draw reads it from here.
    m_driver->flushIfBatching(EFF_DRAW_PENDING_BATCH);
    m_viewport = clampToTarget(viewport);
    m_driver->setViewportImpl(m_viewport);
}

void IRenderTarget::setScissor(const core::recti& scissor)
{
    // A disabled scissor is only stored; setScissorEnabled sends the stored rectangle when it is
    // switched on.
    if (!m_scissorEnabled || !isDriversCurrentTarget()) {
        m_scissor = clampToTarget(scissor);
        return;
    }
    m_driver->flushIfBatching(EFF_DRAW_PENDING_BATCH);
    m_scissor = clampToTarget(scissor);
    m_driver->setScissorImpl(m_scissorEnabled, m_scissor);
}

void IRenderTarget::setScissorEnabled(bool enabled)
{
    if (enabled == m_scissorEnabled) {
        return;
    }
    m_scissorEnabled = enabled;
    if (!isDriversCurrentTarget()) {
        return;
    }
    m_driver->flushIfBatching(EFF_DRAW_PENDING_BATCH);
    m_driver->setScissorImpl(m_scissorEnabled, m_scissor);
}

// Takes surface coordinates. On an 800x600 surface the area (100,50)-(500,350) gives a size of
// 400x300, an origin of (100,50) and a margin of 400x300. The viewport and scissor are not
// adjusted here.
void IRenderTarget::setArea(const core::recti& area)
{
    const core::dimension2di surface = getSurfaceSize();
    core::recti r = area;
    r.LowerRightCorner.X = core::min_(r.LowerRightCorner.X, surface.Width);
    r.LowerRightCorner.Y = core::min_(r.LowerRightCorner.Y, surface.Height);
    r.UpperLeftCorner.X = core::max_(r.UpperLeftCorner.X, 0);
    r.UpperLeftCorner.Y = core::max_(r.UpperLeftCorner.Y, 0);
    r.UpperLeftCorner.Y = core::min_(r.UpperLeftCorner.Y, r.LowerRightCorner.Y);
    r.UpperLeftCorner.X = core::min_(r.UpperLeftCorner.X, r.LowerRightCorner.X);
    m_areaOrigin = r.UpperLeftCorner;
    m_size.set(r.getWidth(), r.getHeight());
    m_margin.set(surface.Width - m_size.Width, surface.Height - m_size.Height);
}

void IRenderTarget::resizeSurface(core::dimension2di surface)
{
    // The new size comes in device orientation, while m_size and m_margin are kept in the target's
    // own; odd orientations exchange the sides.
    if ((m_orientation & 1) != 0) {
        std::swap(surface.Width, surface.Height);
    }
    const core::recti whole(0, 0, m_size.Width, m_size.Height);
    // Compared before m_size changes: a rectangle that covered the old target grows or shrinks
    // with it, another one is merely clamped again.
    const bool wholeViewport = m_viewport == whole;
    const bool wholeScissor = m_scissor == whole;
    m_size.set(core::max_(surface.Width - m_margin.X, 0), core::max_(surface.Height - m_margin.Y, 0));
    // Sent again even when unchanged: the device measures the rectangles
    // from the surface's corner, which has moved.
    const core::recti resized(0, 0, m_size.Width, m_size.Height);
    setViewport(wholeViewport ? resized : m_viewport);
    setScissor(wholeScissor ? resized : m_scissor);
}

void IRenderTarget::setOrientation(u32 orientation)
{
    orientation &= 3;
    // Both rectangles go to device space while the old orientation and area origin still hold, as
    // toDeviceSpace reads them.
    const core::recti viewport = toDeviceSpace(m_viewport);
    const core::recti scissor = toDeviceSpace(m_scissor);
    core::recti area = getArea();
    const core::dimension2di surface = getSurfaceSize();
    // With the area spread over the whole surface the conversions below
    // measure from the surface's corner alone.
    setArea(core::recti(0, 0, surface.Width, surface.Height));
    area = toDeviceSpace(area);
    if ((orientation & 1) != (m_orientation & 1)) {
        // The area fills the surface at this point, so the margin is zero and m_size alone carries
        // the surface's sides.
        std::swap(m_size.Width, m_size.Height);
    }
    m_orientation = orientation;
    // The area comes first: the two conversions after it subtract the new origin, and the setters
    // clamp to the new size.
    setArea(fromDeviceSpace(area));
    setViewport(fromDeviceSpace(viewport));
    setScissor(fromDeviceSpace(scissor));
}

// The origin is added before turning. With origin (0,0), an 800x600 surface and orientation 1,
// (100,50) becomes (50,700).
core::vector2di IRenderTarget::toDeviceSpace(core::vector2di point) const
{
    point += m_areaOrigin;
    const core::dimension2di surface = getSurfaceSize();
    switch (m_orientation) {
    case 1:
        return core::vector2di(point.Y, surface.Width - point.X);
    case 2:
        return core::vector2di(surface.Width - point.X, surface.Height - point.Y);
    case 3:
        return core::vector2di(surface.Height - point.Y, point.X);
    default:
        return point;
    }
}

// Undoes toDeviceSpace in reverse order, turning first and subtracting the origin last: (50,700)
// in the same setting gives (800 - 700, 50) = (100,50).
core::vector2di IRenderTarget::fromDeviceSpace(core::vector2di point) const
{
    const core::dimension2di surface = getSurfaceSize();
    switch (m_orientation) {
    case 1:
        point.set(surface.Width - point.Y, point.X);
        break;
    case 2:
        point.set(surface.Width - point.X, surface.Height - point.Y);
        break;
    case 3:
        point.set(point.Y, surface.Height - point.X);
        break;
    default:
        break;
    }
    return point - m_areaOrigin;
}

// A quarter turn moves one pair of edges past each other; the exchanges put
// the upper left corner back in front.
core::recti IRenderTarget::toDeviceSpace(const core::recti& rect) const
{
    // On that 800x600 surface, orientation 1 turns (0,0)-(100,50) into corners (0,800) and
    // (50,700); exchanging the Y values yields (0,700)-(50,800).
    core::recti r(toDeviceSpace(rect.UpperLeftCorner), toDeviceSpace(rect.LowerRightCorner));
    switch (m_orientation) {
    case 1:
        std::swap(r.UpperLeftCorner.Y, r.LowerRightCorner.Y);
        break;
    case 2:
        std::swap(r.UpperLeftCorner, r.LowerRightCorner);
        break;
    case 3:
        std::swap(r.UpperLeftCorner.X, r.LowerRightCorner.X);
        break;
    default:
        break;
    }
    return r;
}

core::recti IRenderTarget::fromDeviceSpace(const core::recti& rect) const
{
    core::recti r(fromDeviceSpace(rect.UpperLeftCorner), fromDeviceSpace(rect.LowerRightCorner));
    switch (m_orientation) {
    case 1:
        std::swap(r.UpperLeftCorner.X, r.LowerRightCorner.X);
        break;
    case 2:
        std::swap(r.UpperLeftCorner, r.LowerRightCorner);
        break;
    case 3:
        std::swap(r.UpperLeftCorner.Y, r.LowerRightCorner.Y);
        break;
    default:
        break;
    }
    return r;
}

}  // namespace tessel::video
