/*
 * Reads a rectangle of the current render target back into a new RGBA image in main memory. The
 * result is null when there is no usable target, no pixel memory, or the read fails.
 */
#include <cstring>

#include "tessel/video/CImage.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::video {

boost::intrusive_ptr<CImage> IVideoDriver::captureScreen(const core::recti& rect)
{
    core::recti area = rect;
    // An empty or inverted rectangle asks for the whole target: (10, 10, 10, 50) has no width and
    // is replaced by the target's full size.
    if (area.LowerRightCorner.X <= area.UpperLeftCorner.X || area.LowerRightCorner.Y <= area.UpperLeftCorner.Y) {
        const IRenderTarget* top = getCurrentRenderTarget();
        if (top == nullptr) {
            return nullptr;
        }
        area = core::recti(0, 0, top->getSize().Width, top->getSize().Height);
        if (area.getWidth() <= 0 || area.getHeight() <= 0) {
            return nullptr;
        }
    }
    boost::intrusive_ptr<CImage> image(new CImage(
        EPF_R8G8B8A8, core::dimension2du(static_cast<u32>(area.getWidth()), static_cast<u32>(area.getHeight()))));
    if (image->getData() == nullptr) {
        return nullptr;
    }
    // Parts of the rectangle outside the target are not read: they stay
    // transparent black rather than undefined.
    std::memset(image->getData(), 0, image->getDataSize());
    if (!readPixelsChecked(area, EPF_R8G8B8A8, image->getPitch(), image->getData(), 0, 0, false)) {
        return nullptr;
    }
    return image;
}

}  // namespace tessel::video
