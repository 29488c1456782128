/*
 * Builds a table that gives, for a vertex attribute, the index of its stream in a set, or NONE.
 * One constructor files streams under their own attributes, the other under the targets named by
 * (target, source) pairs.
 */
#include "tessel/video/CVertexAttributeMap.h"

#include <cstring>

#include "tessel/video/CVertexStreams.h"

namespace tessel::video {

CVertexAttributeMap::CVertexAttributeMap(const CVertexStreams* streams)
{
    std::memset(m_entries, NONE, sizeof m_entries);
    if (streams == nullptr) {
        return;
    }
    for (u32 k = 0; k < streams->getStreamCount(); ++k) {
        const u32 attribute = streams->getStreams()[k].Attribute;
        if (attribute < EVA_COUNT) {
            m_entries[attribute] = static_cast<u8>(k);
        }
    }
}

CVertexAttributeMap::CVertexAttributeMap(const CVertexStreams* streams, u32 pairCount, const u8* pairs, bool ordered)
{
    std::memset(m_entries, NONE, sizeof m_entries);
    if (streams == nullptr) {
        return;
    }
    const SVertexStream* const first = streams->getStreams();
    const SVertexStream* const end = streams->getStreamsEnd();
    const SVertexStream* from = first;
    for (u32 i = 0; i < pairCount; ++i) {
        const u8 target = pairs[2 * i];
        const u8 source = pairs[2 * i + 1];
        // With ordered set, the search resumes at the last hit and only moves forward, so sources
        // must not descend: asking for 3 and then 1 misses 1 even if the set has it.
        const SVertexStream* found = streams->getStream(source, ordered ? from : first);
        // A miss leaves the resume point where it was.
        if (ordered && found != end) {
            from = found;
        }
        if (found != end && target < EVA_COUNT) {
            m_entries[target] = static_cast<u8>(found - first);
        }
    }
}

}  // namespace tessel::video
