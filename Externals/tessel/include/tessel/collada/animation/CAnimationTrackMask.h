#pragma once

#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"

namespace tessel::collada {

class CAnimationSet;

// One bit per track of an animation set, bit t in word t / 32. Bindings and
// animators enable and disable tracks with it. A mask made with storage owns
// its words; one made over outside words refers to them (they must hold
// `getWordCount` words and outlive the mask). There is always at least one
// word, also for a set without tracks.
class CAnimationTrackMask : public IReferenceCounted {
public:
    // With storage, every track bit set.
    explicit CAnimationTrackMask(const boost::intrusive_ptr<CAnimationSet>& set);
    // With storage for `trackCount` tracks of no set, every track bit set.
    explicit CAnimationTrackMask(s32 trackCount);
    // Over `words` owned elsewhere, for `set` or for the set of `other`.
    CAnimationTrackMask(const boost::intrusive_ptr<CAnimationSet>& set, u32* words);
    CAnimationTrackMask(const CAnimationTrackMask& other, u32* words);
    ~CAnimationTrackMask() override;

    // Every track bit 1; the bits of the last word beyond the tracks 0.
    void setAll();
    void set(s32 track) { m_Bits[static_cast<u32>(track) / 32] |= 1u << (track % 32); }
    void clear(s32 track) { m_Bits[static_cast<u32>(track) / 32] &= ~(1u << (track % 32)); }
    bool test(s32 track) const { return (m_Bits[static_cast<u32>(track) / 32] >> (track % 32) & 1u) != 0; }
    // True when every word is 0 (also without tracks).
    bool isEmpty() const;
    // Word by word; both masks have the same track count.
    void copyFrom(const CAnimationTrackMask& other);
    void andWith(const CAnimationTrackMask& other);
    // Every bit of every word, those beyond the tracks included.
    void invert();

    s32 getTrackCount() const { return m_TrackCount; }
    u32 getWordCount() const { return wordCount(m_TrackCount); }
    u32 getByteSize() const { return 4 * getWordCount(); }
    const u32* getWords() const { return m_Bits; }
    const boost::intrusive_ptr<CAnimationSet>& getAnimationSet() const { return m_AnimationSet; }

    // (tracks + 31) / 32, at least 1.
    static u32 wordCount(s32 trackCount);

private:
    u32* m_Bits = nullptr;
    boost::intrusive_ptr<CAnimationSet> m_AnimationSet;
    std::unique_ptr<u32[]> m_Storage;
    s32 m_TrackCount = 0;
};

}  // namespace tessel::collada
