#pragma once

#include <vector>

#include "tessel/core/tessel_types.h"

namespace tessel::scene {

// The weights with which animations are blended, and how many of them count:
// a weight takes part when it is above ROUNDING_ERROR_f32.
class CBlender {
public:
    // `weightCount` weights, all 0.
    explicit CBlender(u32 weightCount);

    u32 getWeightCount() const { return static_cast<u32>(m_weights.size()); }
    // 0 for an index past the weights.
    f32 getWeight(u32 index) const { return index < m_weights.size() ? m_weights[index] : 0.0f; }
    const f32* getWeights() const { return m_weights.data(); }
    u32 getActiveWeightCount() const { return m_activeWeightCount; }

    // Keeps the active count in step with the weight it replaces. An index
    // past the weights is reported and changes nothing.
    void setWeight(u32 index, f32 weight);

private:
    std::vector<f32> m_weights;
    u32 m_activeWeightCount = 0;
};

}  // namespace tessel::scene
