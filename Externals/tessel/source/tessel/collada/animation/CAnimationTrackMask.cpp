/*
 * Keeps one bit per animation track, packed into 32-bit words. The words are either allocated by
 * the mask itself, starting with all tracks on, or supplied by the caller and used in place.
 * Combining two masks works word by word over the length both have.
 */
#include "tessel/collada/animation/CAnimationTrackMask.h"

#include "tessel/collada/animation/CAnimationSet.h"

namespace tessel::collada {

// Rounds up, so 32 tracks take one word and 33 take two. The minimum of one word lets setAll write
// word 0 even when there are no tracks.
u32 CAnimationTrackMask::wordCount(s32 trackCount)
{
    const u32 words = trackCount > 0 ? (static_cast<u32>(trackCount) + 31) / 32 : 0;
    return words > 0 ? words : 1;
}

CAnimationTrackMask::CAnimationTrackMask(const boost::intrusive_ptr<CAnimationSet>& set)
    : m_AnimationSet(set), m_TrackCount(set ? set->getTrackCount() : 0)
{
    m_Storage.reset(new u32[wordCount(m_TrackCount)]());
    m_Bits = m_Storage.get();
    setAll();
}

CAnimationTrackMask::CAnimationTrackMask(s32 trackCount) : m_TrackCount(trackCount > 0 ? trackCount : 0)
{
    m_Storage.reset(new u32[wordCount(m_TrackCount)]());
    m_Bits = m_Storage.get();
    setAll();
}

// Uses the caller's words as they are, without setting a bit. They must hold wordCount() words for
// the set's tracks and outlive the mask.
CAnimationTrackMask::CAnimationTrackMask(const boost::intrusive_ptr<CAnimationSet>& set, u32* words)
    : m_Bits(words), m_AnimationSet(set), m_TrackCount(set ? set->getTrackCount() : 0)
{
}

// Takes over the set and track count of the other mask but not its bits; copyFrom brings those
// across.
CAnimationTrackMask::CAnimationTrackMask(const CAnimationTrackMask& other, u32* words)
    : IReferenceCounted(), m_Bits(words), m_AnimationSet(other.m_AnimationSet), m_TrackCount(other.m_TrackCount)
{
}

CAnimationTrackMask::~CAnimationTrackMask() = default;

void CAnimationTrackMask::setAll()
{
    const u32 words = getWordCount();
    for (u32 w = 0; w < words; ++w) {
        m_Bits[w] = ~0u;
    }
    // Bits past the last track stay zero. With 40 tracks there are two words and 8 used bits in
    // the second, which becomes 0xff.
    const u32 used = static_cast<u32>(m_TrackCount) % 32;
    if (m_TrackCount == 0) {
        m_Bits[0] = 0;
    } else if (used != 0) {
        m_Bits[words - 1] = (1u << used) - 1;
    }
}

bool CAnimationTrackMask::isEmpty() const
{
    const u32 words = getWordCount();
    for (u32 w = 0; w < words; ++w) {
        if (m_Bits[w] != 0) {
            return false;
        }
    }
    return true;
}

// When the sizes differ, words beyond the shorter mask keep their old bits; andWith does the same.
void CAnimationTrackMask::copyFrom(const CAnimationTrackMask& other)
{
    const u32 words = getWordCount() < other.getWordCount() ? getWordCount() : other.getWordCount();
    for (u32 w = 0; w < words; ++w) {
        m_Bits[w] = other.m_Bits[w];
    }
}

void CAnimationTrackMask::andWith(const CAnimationTrackMask& other)
{
    const u32 words = getWordCount() < other.getWordCount() ? getWordCount() : other.getWordCount();
    for (u32 w = 0; w < words; ++w) {
        m_Bits[w] &= other.m_Bits[w];
    }
}

void CAnimationTrackMask::invert()
{
    const u32 words = getWordCount();
    for (u32 w = 0; w < words; ++w) {
        m_Bits[w] = ~m_Bits[w];
    }
}

}  // namespace tessel::collada
