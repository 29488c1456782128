#pragma once

#include <atomic>
#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/core/tessel_types.h"

namespace tessel::collada {

class CColladaAnimationStreamingManager;

// What an animator asks the streaming manager for: the block of an
// animation's clip (a record of the clip table, or the animation's
// whole-range record) holding a time in whole milliseconds, clamped into
// the clip.
struct SAnimationBlockRequest {
    const CColladaDatabase* Database = nullptr;
    const u8* Clip = nullptr;
    s32 Time = 0;

    // Clip `clip` of `database`'s clip table, or the whole-range record when
    // the table has no clips (or `clip` lies outside it); the time clamped.
    static SAnimationBlockRequest make(const CColladaDatabase& database, s32 clip, f32 timeMs);
};

// The key data of one block, shared by the blocks that hold it: read for
// the block (owned), or the file's own data set up at load (not owned).
class CAnimationBlockData : public IReferenceCounted {
public:
    // `words` from new[], so aligned for its 32-bit words.
    CAnimationBlockData(std::unique_ptr<u8[]> words, u32 size)
        : m_Owned(std::move(words)), m_Words(reinterpret_cast<const u32*>(m_Owned.get())), m_Size(size)
    {
    }
    CAnimationBlockData(const u32* words, u32 size) : m_Words(words), m_Size(size) {}

    const u32* getWords() const { return m_Words; }
    u32 getSize() const { return m_Size; }

private:
    std::unique_ptr<u8[]> m_Owned;
    const u32* m_Words;
    u32 m_Size;
};

// The key data of one clip's key-time range. Blocks of a clip are chained in
// time order once used: a block in use prepares the block that follows it
// (the clip's first one after its last), so playback crosses a boundary by
// following a link. Made, counted and deleted by the streaming manager,
// under its lock.
class CAnimationBlock {
public:
    // The manager's list holds one use, each handle one more; 1 is idle.
    s32 getUseCount() const { return m_UseCount.load(std::memory_order_acquire); }
    const CColladaDatabase& getDatabase() const { return m_Database; }
    const u8* getClip() const { return m_Clip; }
    // The block table entry: first and last key time, the data's record.
    const u8* getDescriptor() const { return m_Descriptor; }
    s32 getFirstKeyTime() const;
    s32 getLastKeyTime() const;
    s32 getClipStart() const;
    s32 getClipEnd() const;
    const boost::intrusive_ptr<CAnimationBlockData>& getData() const { return m_Data; }
    CAnimationBlock* getNext() const { return m_Next; }
    CAnimationBlock* getPrevious() const { return m_Previous; }

    // Same file (or both none), same clip, and the time inside the block or
    // outside the clip.
    bool serves(const SAnimationBlockRequest& request) const;
    // Links the block that follows this one (itself when it covers the
    // whole clip).
    void prepareNextBlock();

private:
    friend class CColladaAnimationStreamingManager;
    CAnimationBlock(CColladaAnimationStreamingManager& manager, const SAnimationBlockRequest& request);

    CColladaAnimationStreamingManager& m_Manager;
    std::atomic<s32> m_UseCount{0};
    CColladaDatabase m_Database;
    const u8* m_Clip;
    const u8* m_Descriptor = nullptr;
    boost::intrusive_ptr<CAnimationBlockData> m_Data;
    CAnimationBlock* m_Next = nullptr;
    CAnimationBlock* m_Previous = nullptr;
};

}  // namespace tessel::collada
