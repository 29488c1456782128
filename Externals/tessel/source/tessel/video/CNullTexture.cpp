/*
 * Textures for the null driver: binding drops the pending upload mark without uploading anything,
 * and reports false.
 */
#include "tessel/video/CNullTexture.h"

namespace tessel::video {

bool CNullTexture::bindImpl(u32 /*bindFlags*/, u32 /*argument*/)
{
    clearDirty(ED_UPLOAD);
    return false;
}

boost::intrusive_ptr<ITexture> createNullTexture(const char* name, IVideoDriver* driver, const STextureDesc& desc)
{
    return boost::intrusive_ptr<ITexture>(new CNullTexture(name, driver, desc));
}

}  // namespace tessel::video
