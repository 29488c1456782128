/*
 * Maps the mouse's first cursor between pixels and fractions of a stored width and height:
 * relative positions are multiplied by that size on the way in, and pixel positions are divided by
 * it on the way out.
 */
#include "tessel/CZkfDeviceCursorControl.h"

#include "zkf/input/Mouse.h"

namespace tessel {

CZkfDevice::CCursorControl::CCursorControl(zkf::Mouse* mouse, CZkfDevice* device, u32 width, u32 height)
    : m_Mouse(mouse), m_Device(device), m_Width(width), m_Height(height)
{
}

void CZkfDevice::CCursorControl::setPosition(f32 x, f32 y)
{
    setPosition(static_cast<s32>(x * static_cast<f32>(m_Width)), static_cast<s32>(y * static_cast<f32>(m_Height)));
}

core::vector2di CZkfDevice::CCursorControl::getPosition() const
{
    // A missing mouse or an empty cursor list gives (0, 0), the same answer as a cursor really at
    // the origin.
    if (m_Mouse == nullptr || m_Mouse->GetCursorCount() == 0) {
        return core::vector2di(0, 0);
    }
    const zkf::InputPoint point = m_Mouse->GetCursor(0).GetPosition();
    return core::vector2di(point.x, point.y);
}

core::vector2df CZkfDevice::CCursorControl::getRelativePosition() const
{
    if (m_Width == 0 || m_Height == 0) {
        return core::vector2df(0.0f, 0.0f);
    }
    const core::vector2di position = getPosition();
    return core::vector2df(static_cast<f32>(position.X) / static_cast<f32>(m_Width),
                           static_cast<f32>(position.Y) / static_cast<f32>(m_Height));
}

}  // namespace tessel
