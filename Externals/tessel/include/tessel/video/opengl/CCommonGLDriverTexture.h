#pragma once

#include <atomic>
#include <memory>

#include "tessel/video/opengl/CCommonGLDriver.h"
#include "tessel/video/opengl/CTexture.h"

namespace tessel::video {

// The GL driver's texture: a GL texture object made at the first bind and
// filled from the client data. Only dirty sampler state and dirty levels
// reach GL afterwards. The main thread binds through the driver's unit
// caches; a loader thread with its own shared context binds directly,
// unbinds again and leaves the main thread to rebind. A GL name the main
// context may still have bound is deleted on the main thread.
class CCommonGLDriver::CTexture final : public video::CTexture {
public:
    CTexture(const char* name, CCommonGLDriver* driver, const STextureDesc& desc, u32 requestedFormat,
             u32 requestedLayout);
    ~CTexture() override;

    // Sends the dirty sampler state, then uploads the dirty levels; with
    // `fullUpload` every level is (re)specified. False when nothing was
    // uploaded.
    bool update(bool fullUpload);

    // The GL target of texture type `type` (E_TEXTURE_TYPE).
    static u32 glTarget(u32 type);
    // The dirty bits of the sampler state.
    static constexpr u16 SAMPLER_DIRTY = ED_MIN_FILTER | ED_MAG_FILTER | ED_WRAP_S | ED_WRAP_T | ED_WRAP_R |
                                         ED_ANISOTROPY | ED_LOD_BIAS | ED_MIN_LOD | ED_MAX_LOD |
                                         ED_COMPARE_R_TO_TEXTURE | ED_COMPARE_MODE;

    // The driver's unit binding of a texture with GL storage: binds the name
    // on the active unit and sends what changed.
    void bindOnActiveUnit();

    // After a reset that kept the GL storage (the same description): the
    // texture is bound again, as its storage and charged bytes still are.
    void keepStorageAfterReset() { setFlags(EF_BOUND, true); }
    // Set by the main thread when the texture enters the driver's unit
    // cache. Another thread letting go of the storage never touches the
    // cache: it reads this and hands the cache clearing to the main thread.
    void noteUnitCached() { m_inUnitCache.store(true, std::memory_order_relaxed); }

    // The driver is going (its resource record calls this, on the main
    // thread): with `releaseGL` the GL texture is deleted now; either way
    // the texture forgets it and the driver, and its destruction later
    // frees only its own memory.
    void detachFromDriver(bool releaseGL);

protected:
    bool bindImpl(u32 bindFlags, u32 argument) override;
    // Lets go of the GL storage; a later bind starts over.
    bool unbindImpl(u32 flags, u32 argument) override;
    void unmapImpl() override {}
    void* getMappedData() override { return getData(0, 0); }
    void generateMipmapsImpl() override;

private:
    // Only while the driver is there (getDriver() not null).
    CCommonGLDriver& driver() const { return *static_cast<CCommonGLDriver*>(getDriver()); }
    const gl::SDispatch& gl() const { return driver().gl(); }
    // Binds the name through the caches on the main thread: on the active
    // unit when the cache has it there, else on the last unit; `force`
    // binds even when the cache says GL holds it. Another thread binds
    // directly.
    void bindName(bool force);
    // After work on another thread: GL's binding there is undone and the
    // main thread binds afresh.
    void finishOffMainThread();
    void sendSamplerState();
    bool upload(bool fullUpload);
    // The bytes charged to the memory counters while GL storage exists.
    void chargeMemory(s32 sign);

    std::atomic<bool> m_inUnitCache{false};
    // How the texture reaches its driver's record, which outlives the
    // driver.
    std::shared_ptr<CGLDriverResources> m_resources;
};

}  // namespace tessel::video
