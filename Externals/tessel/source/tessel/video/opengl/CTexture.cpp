#include "tessel/video/opengl/CTexture.h"

#include "tessel/os/Printer.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SScopedTextureManagerFlag.h"
#include "tessel/video/opengl/CCommonGLDriver.h"
#include "tessel/video/opengl/CGLMainThreadRequest.h"

namespace tessel::video {

bool CTexture::bindOnMainThread(u32 flags, u32 timeoutMs)
{
    // Without a driver there is no GL to bind to.
    if (getDriver() == nullptr) {
        return false;
    }
    // The dirty bits travel with the texture, so the bind sees them on
    // whichever thread it runs.
    if ((flags & EMTB_DISCARD) != 0) {
        setDirty(ED_DISCARD_AT_BIND);
    }
    if ((flags & EMTB_LOADED) != 0) {
        setDirty(ED_LOADED_AT_BIND);
    }
    const u32 bindFlags = flags & ~static_cast<u32>(EMTB_WAIT);
    boost::intrusive_ptr<CTexture> self(this);
    return CGLMainThreadRequest::run(
        *static_cast<const CCommonGLDriver*>(getDriver()), [self, bindFlags] { self->bind(bindFlags, 0); },
        (flags & EMTB_WAIT) != 0, timeoutMs);
}

void CTexture::markUsed(u32 stamp)
{
    setLoadFrame(stamp);
    if (getMemoryProvider()) {
        getMemoryProvider()->used(this);
    }
}

void* CTexture::mapImpl(u32 mode, u8 face, u8 level)
{
    (void)mode;
    markFaceLevelDirty(face, level, false);
    if (getClientData() == nullptr) {
        CTextureManager* manager = getDriver() != nullptr ? getDriver()->getTextureManager() : nullptr;
        if (manager != nullptr && manager->getFlag(CTextureManager::ETMO_LOAD_ON_LOCK)) {
            // What was loaded must stay, or the lock would map nothing.
            SScopedTextureManagerFlag keep(manager, CTextureManager::ETMO_KEEP_CLIENT_DATA, true);
            m_loadingOnLock = 1;
            manager->loadData(this);
            m_loadingOnLock = 0;
        }
        if (getClientData() == nullptr) {
            setData(new u8[getDataSize()](), true, (getFlags() & EF_LEVEL0_ONLY) != 0);
            // A loader writing the texels through its own lock overwrites
            // the fresh block at once: nothing is lost then.
            if (m_loadingOnLock == 0) {
                os::Printer::log("CTexture::mapImpl", "reallocating client data", ELL_WARNING);
            }
        }
    }
    // The lock records its mode and target once this answers.
    setFlags(EF_LOCKED_LEVEL0, face == 0 && level == 0);
    return getData(face, level);
}

}  // namespace tessel::video
