#pragma once

#include "tessel/video/ITexture.h"

namespace tessel::video {

// What every GL texture keeps besides the engine's texture: its GL name and
// whether the main thread must bind it again. Locks of a texture whose
// storage GL cannot map go through the client data, made or loaded on
// demand; the GL texture class supplies binding and storage.
class CTexture : public ITexture {
public:
    u32 getGLName() const { return m_glName; }
    bool mustRebind() const { return m_mustRebind != 0; }

    // Bits of the flags of bindOnMainThread besides those bind takes.
    enum E_MAIN_THREAD_BIND_FLAG : u32 {
        // Drop the client data once it reached GL (dirty bit 0x08).
        EMTB_DISCARD = 0x1,
        // Block until the bind has run.
        EMTB_WAIT = 0x2,
        // The data was loaded for this bind (dirty bit 0x10).
        EMTB_LOADED = 0x4,
    };
    // Binds the texture on a thread that may call GL, with `flags` without
    // EMTB_WAIT. With EMTB_WAIT the caller waits up to `timeoutMs` (0: no
    // limit). True when the bind has run.
    bool bindOnMainThread(u32 flags, u32 timeoutMs);

    // The driver set the texture on a unit in the frame `stamp`: the use
    // stamp moves and a streaming provider hears of it.
    void markUsed(u32 stamp);

protected:
    CTexture(const char* name, IVideoDriver* driver, const STextureDesc& desc) : ITexture(name, driver, desc) {}
    CTexture(const char* name, IVideoDriver* driver, const STextureDesc& desc, u32 requestedFormat, u32 requestedLayout)
        : ITexture(name, driver, desc, requestedFormat, requestedLayout)
    {
    }

    // Maps through the client data: loaded from the source when the
    // manager loads on lock, else fresh (zeroed) with a warning, since the
    // GL texels are then lost to the caller.
    void* mapImpl(u32 mode, u8 face, u8 level) override;

    u32 m_glName = 0;
    // Set by a bind on a thread other than the main one, whose binding
    // caches then no longer match GL.
    u8 m_mustRebind = 0;

private:
    // Set while the manager loads this texture's data for a lock.
    u8 m_loadingOnLock = 0;
};

}  // namespace tessel::video
