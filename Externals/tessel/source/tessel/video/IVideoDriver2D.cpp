/*
 * Passes the driver's 2D image and rectangle calls on to the 2D drawer it holds, and draws nothing
 * while that pointer is null. Arguments go through unchanged, so clipping, colours and alpha are
 * settled by the drawer. The two single-colour rectangle overloads differ only in the order of
 * their arguments, and one calls the other.
 */
#include "tessel/video/C2DDrawer.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::video {

void IVideoDriver::draw2DRectangle(const core::recti& rectangle, SColor color, const core::recti* clip)
{
    // The colour-first overload tests m_2DDrawer, so no test is needed here.
    draw2DRectangle(color, rectangle, clip);
}

void IVideoDriver::draw2DImage(ITexture* texture, const core::recti& destination, const core::recti& source,
                               const core::recti* clip, const SColor* colors, bool useAlphaChannel)
{
    if (m_2DDrawer != nullptr) {
        m_2DDrawer->draw2DImage(texture, destination, source, clip, colors, useAlphaChannel);
    }
}

void IVideoDriver::draw2DImage(ITexture* texture, const core::vector2di& position, const core::recti& source,
                               const core::recti* clip, SColor color, bool useAlphaChannel)
{
    if (m_2DDrawer != nullptr) {
        m_2DDrawer->draw2DImage(texture, position, source, clip, color, useAlphaChannel);
    }
}

void IVideoDriver::draw2DImage(ITexture* texture, const core::vector2di& position)
{
    if (m_2DDrawer != nullptr) {
        m_2DDrawer->draw2DImage(texture, position);
    }
}

void IVideoDriver::draw2DRectangle(SColor color, const core::recti& rectangle, const core::recti* clip)
{
    if (m_2DDrawer != nullptr) {
        m_2DDrawer->draw2DRectangle(color, rectangle, clip);
    }
}

void IVideoDriver::draw2DRectangle(const core::recti& rectangle, SColor upperLeft, SColor lowerLeft, SColor lowerRight,
                                   SColor upperRight, const core::recti* clip)
{
    if (m_2DDrawer != nullptr) {
        m_2DDrawer->draw2DRectangle(rectangle, upperLeft, lowerLeft, lowerRight, upperRight, clip);
    }
}

}  // namespace tessel::video
