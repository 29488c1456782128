#pragma once

#include <vector>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"

namespace tessel::collada {

// Track indices in increasing order, the tracks an evaluation pass walks.
class CTrackIndexList : public IReferenceCounted {
public:
    explicit CTrackIndexList(s32 capacity = 0) { m_Indices.reserve(capacity > 0 ? static_cast<size_t>(capacity) : 0); }

    const std::vector<u16>& getIndices() const { return m_Indices; }
    void clear() { m_Indices.clear(); }
    void append(u16 track) { m_Indices.push_back(track); }

private:
    std::vector<u16> m_Indices;
};

}  // namespace tessel::collada
