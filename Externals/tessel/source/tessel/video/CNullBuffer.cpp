/*
 * Creates the null driver's buffers; a clone is built from the new description and takes over only
 * this buffer's driver.
 */
#include "tessel/video/CNullBuffer.h"

namespace tessel::video {

boost::intrusive_ptr<IBuffer> CNullBuffer::clone(const SBufferDesc& desc) const
{
    return createNullBuffer(getDriver(), desc);
}

boost::intrusive_ptr<IBuffer> createNullBuffer(IVideoDriver* driver, const SBufferDesc& desc)
{
    return boost::intrusive_ptr<IBuffer>(new CNullBuffer(driver, desc));
}

}  // namespace tessel::video
