/*
 * Starts a mask with its words zeroed, rounding up to whole words: 33 tracks take 2.
 */
#include "tessel/collada/animation/CTrackBitMask.h"

#include "tessel/collada/animation/CAnimationTrackSet.h"

namespace tessel::collada {

CTrackBitMask::CTrackBitMask(const CAnimationTrackSet& trackSet)
    : m_Size(trackSet.getTrackCount()), m_Words((static_cast<size_t>(trackSet.getTrackCount()) + 31) / 32, 0u)
{
}

}  // namespace tessel::collada
