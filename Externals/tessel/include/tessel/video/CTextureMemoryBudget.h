#pragma once

#include <map>
#include <unordered_map>
#include <utility>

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
//
// Eviction order is the least recent stamp first, the earlier listed among
// equal stamps. The list is kept in that order by the stamp each texture had
// when it was placed: a use only stores the new stamp on the texture, and
// makeRoom moves a texture whose stamp has changed to its new place when it
// reaches it at the front, so making room reads the few oldest textures
// rather than all. Stamps are frame counts and only grow.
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

    // (stamp when placed, listing number): the eviction order.
    using SKey = std::pair<u32, u64>;
    std::map<SKey, ITexture*> m_order;
    std::unordered_map<const ITexture*, SKey> m_listed;
    u64 m_nextListing = 0;
    u32 m_budget;
    u32 m_bytesInUse = 0;
    CTextureManager* m_manager;
    zkf::ReadWriteMutexLock m_lock;
};

}  // namespace tessel::video
