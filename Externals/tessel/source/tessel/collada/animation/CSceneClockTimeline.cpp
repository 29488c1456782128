/*
 * Wraps the time it is given into its range's length by remainder.
 */
#include "tessel/collada/animation/CSceneClockTimeline.h"

#include <cmath>

namespace tessel::collada {

void CSceneClockTimeline::update(f32 time)
{
    const f32 length = m_End - m_Start;
    setCurrentTime(length > 0.0f ? std::fmod(time, length) : 0.0f);
}

}  // namespace tessel::collada
