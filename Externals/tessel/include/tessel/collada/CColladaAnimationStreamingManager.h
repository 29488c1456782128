#pragma once

#include <vector>

#include "tessel/collada/CAnimationBlock.h"
#include "tessel/core/tessel_types.h"
#include "zkf/core/RecursiveMutex.h"

namespace tessel::collada {

// Finds or makes the animation block that holds a requested time, reading
// the block's data on demand (files exported with "-stream_animations" keep
// it in the package until then), keeps each clip's blocks chained and
// prepares the block after the one in use. One exists at a time: the device
// makes it and it becomes the process-wide instance.
//
// Blocks are shared by every animator playing the same clip, and scenes may
// be animated from several tasks: every operation and every release holds
// one recursive lock, and use counts change atomically.
class CColladaAnimationStreamingManager {
public:
    CColladaAnimationStreamingManager();
    // Deletes the blocks still listed.
    ~CColladaAnimationStreamingManager();

    CColladaAnimationStreamingManager(const CColladaAnimationStreamingManager&) = delete;
    CColladaAnimationStreamingManager& operator=(const CColladaAnimationStreamingManager&) = delete;

    // The living manager, or null.
    static CColladaAnimationStreamingManager* getInstance();

    // The listed block serving the request, else a new listed one; null for
    // an animation without channels or blocks, or a block whose data cannot
    // be read. The caller's use is not counted: see `acquire`.
    CAnimationBlock* getBlock(const SAnimationBlockRequest& request);
    // Points `handle` (null or a block it holds) at a block serving the
    // request, following the chain from the held block first; the new block
    // is counted and the old one released.
    void acquire(const SAnimationBlockRequest& request, CAnimationBlock*& handle);
    // Drops the handle's use; an idle block goes unless it is the prepared
    // successor of a block in use. `handle` becomes null.
    void release(CAnimationBlock*& handle);
    // Lists the block at its place (one use).
    void insert(CAnimationBlock* block);
    void remove(CAnimationBlock* block);
    // Drops the cached data of the database's file.
    void purge(const CColladaDatabase& database);

    size_t getBlockCount() const;
    // Blocks of data made since construction (reads and set-up data).
    u32 getBlocksMade() const { return m_BlocksMade; }
    s32 getCacheLimit() const { return m_CacheLimit; }
    s32 getCacheUsage() const { return m_CacheUsage; }

private:
    struct SCacheEntry {
        u32 Size;
        boost::intrusive_ptr<CAnimationBlockData> Data;
        const void* Owner;  // the file's name
    };

    CAnimationBlock* createBlock(const SAnimationBlockRequest& request);
    void takeUse(CAnimationBlock* block);
    void dropUse(CAnimationBlock* block);
    void destroyIfIdle(CAnimationBlock* block);
    void unlink(CAnimationBlock* block);
    void offerToCache(CAnimationBlock* block);

    std::vector<CAnimationBlock*> m_Blocks;
    std::vector<SCacheEntry> m_Cache;
    s32 m_CacheLimit = 0;
    s32 m_CacheUsage = 0;
    u32 m_BlocksMade = 0;
    mutable zkf::RecursiveMutex m_Lock;
};

}  // namespace tessel::collada
