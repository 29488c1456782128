/*
 * Holds blend weights, all zero at first, and keeps a running count of those above the rounding
 * error.
 */
#include "tessel/scene/CBlender.h"

#include "tessel/core/tessel_math.h"
#include "zkf/core/Assert.h"

namespace tessel::scene {

CBlender::CBlender(u32 weightCount) : m_weights(weightCount, 0.0f) {}

void CBlender::setWeight(u32 index, f32 weight)
{
    if (index >= m_weights.size()) {
        ZKF_ASSERT_MSG(false, "blend weight %u set on a blender of %u weights", index, getWeightCount());
        return;
    }
    // The old weight leaves the count before the new one enters, so overwriting cannot count
    // twice.
    if (m_weights[index] > core::ROUNDING_ERROR_f32) {
        --m_activeWeightCount;
    }
    m_weights[index] = weight;
    if (weight > core::ROUNDING_ERROR_f32) {
        ++m_activeWeightCount;
    }
}

}  // namespace tessel::scene
