#pragma once

#include <vector>

#include "tessel/core/tessel_types.h"
#include "tessel/video/ITextureMemoryProvider.h"
#include "zkf/core/ReadWriteMutexLock.h"

namespace tessel::video {

class CTextureManager;

// Keeps the bytes of resident streamed textures under a fixed budget: a
// texture that becomes resident is listed when it fits, every use stamps it
// with the current frame, and room is made by evicting the least recently
// used. A texture used in the last three frames is never evicted.
//
// The list holds no references: textures leave it when they are destroyed
// (release) or evicted. Loading tasks run on worker threads, so the list and
// the byte count are guarded by a read-write lock; the use stamp is a plain
// store.
class CTextureMemoryBudget : public ITextureMemoryProvider {
public:
    // Frames a texture is safe from eviction after its last use.
    static constexpr u32 PROTECTED_FRAMES = 3;

    // `manager` is told about evicted textures; it may be null.
    CTextureMemoryBudget(u32 budget, CTextureManager* manager);
    ~CTextureMemoryBudget() override;
    CTextureMemoryBudget(const CTextureMemoryBudget&) = delete;
    CTextureMemoryBudget& operator=(const CTextureMemoryBudget&) = delete;

    u32 getLevelsToDrop(const ITexture* /*texture*/) const override { return 0; }
    bool canKeepAllLevels(const ITexture* /*texture*/) const override { return false; }
    bool keepsDataResident(const ITexture* /*texture*/) const override { return false; }
    bool wantsImmediateLoad(const ITexture* /*texture*/) const override { return false; }
    bool wantsProxy(const ITexture* /*texture*/) const override { return true; }
    u32 getProxyLevelCount(const ITexture* /*texture*/) const override { return 2; }
    boost::intrusive_ptr<ITexture> findProxy(const ITexture* /*texture*/) const override;

    bool acquire(ITexture* texture) override { return registerTexture(texture); }
    // The texture is going away: it leaves the list without an eviction.
    void release(ITexture* texture) override { unlist(texture); }
    void used(ITexture* texture) override { touchTexture(texture); }
    bool reserve(u32 bytes) override { return makeRoom(bytes); }

    // Lists a texture when it fits; false when it is listed already or the
    // budget has no room for it.
    bool registerTexture(ITexture* texture);
    // False when the texture was not listed.
    bool unregisterTexture(ITexture* texture);
    // Stamps the texture with the current frame.
    void touchTexture(ITexture* texture);
    // Evicts least recently used textures until `bytes` more fit; false when
    // the next one to go was used in the last three frames.
    bool makeRoom(u32 bytes);

    // Streamed textures hold the budget and may outlive their manager,
    // which lets go of it here when it is destroyed.
    void detachManager()
    {
        zkf::ReadWriteMutexLock::ScopedWriteLock hold(m_lock);
        m_manager = nullptr;
    }
    u32 getBudget() const { return m_budget; }
    u32 getBytesInUse();
    u32 getTextureCount();
    // All levels of the texture's format and size, six times for a cube map.
    static u32 getTextureSize(const ITexture* texture);

private:
    bool unlist(ITexture* texture);

    std::vector<ITexture*> m_textures;
    u32 m_budget;
    u32 m_bytesInUse = 0;
    CTextureManager* m_manager;
    zkf::ReadWriteMutexLock m_lock;
};

}  // namespace tessel::video
