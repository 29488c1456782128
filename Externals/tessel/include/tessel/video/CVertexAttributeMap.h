#pragma once

#include "tessel/IReferenceCountedBase.h"
#include "tessel/core/tessel_types.h"
#include "tessel/video/EVertexAttribute.h"

namespace tessel::video {

class CVertexStreams;

// For each vertex attribute a pass reads, the index of the stream entry that
// supplies it, or NONE. Immutable once built; shared through intrusive
// pointers.
class CVertexAttributeMap : public IReferenceCountedBase {
public:
    static constexpr u8 NONE = 0xFF;

    // Each entry of `streams` supplies its own attribute; with no set,
    // nothing is supplied.
    explicit CVertexAttributeMap(const CVertexStreams* streams);
    // `pairs` holds `pairCount` (target, source) attribute bytes: the target
    // reads the entry of the source attribute. With `ordered`, each search
    // resumes from the previous hit, so sources must ascend; a source the
    // set lacks (or, ordered, one before the previous hit) leaves the target
    // at NONE.
    CVertexAttributeMap(const CVertexStreams* streams, u32 pairCount, const u8* pairs, bool ordered);

    u8 operator[](u32 attribute) const { return attribute < EVA_COUNT ? m_entries[attribute] : NONE; }
    const u8* getEntries() const { return m_entries; }

private:
    u8 m_entries[EVA_COUNT];
};

inline void intrusive_ptr_release(const CVertexAttributeMap* map)
{
    if (map->drop()) {
        delete map;
    }
}

}  // namespace tessel::video
