#include "tessel/collada/ps/CParticleCurve.h"

#include "tessel/collada/CAnimationTrackHandlerBase.h"
#include "tessel/collada/animation/CAnimationTrack.h"

namespace tessel::collada::ps {

SCurveValue getCurveValue(u32 id)
{
    constexpr s32 F = SCurveValue::Floats;
    switch (id) {
    case 9:    // emission rate factor
    case 51:   // speed scale
    case 59:   // angular speed factor
    case 78:   // turbulence strength
    case 81:   // turbulence period
    case 84:   // turbulence amplitude
    case 99:   // update interval by level of detail
    case 100:  // emission rate by level of detail
        return {F, 1};
    case 21:   // size factor
    case 101:  // size factor by level of detail
        return {F, 3};
    case 23:  // texture offset u, v, angle, scale u, v
        return {F, 5};
    case 25:  // the particle's colour
        return {SCurveValue::ColourBytes, 4};
    case 31:  // custom attribute
        return {F, 4};
    default:
        return {};
    }
}

bool givesCurveValue(u32 id, const CAnimationTrackHandlerBase* handler)
{
    const SCurveValue value = getCurveValue(id);
    return handler != nullptr && value.Components != 0 && handler->getValueType() == value.ValueType &&
           handler->getComponentCount() == value.Components;
}

bool givesCurveValue(u32 id, const CAnimationTrack& track)
{
    return givesCurveValue(id, track.getHandler());
}

s32 CParticleCurve::keyTimeMilliseconds(s32 encoding, s64 stored)
{
    switch (encoding) {
    case 1:
    case 3:
        return static_cast<s32>(static_cast<f32>(stored) * 33.333332f);
    case 4:
        return static_cast<s32>(stored);
    default:
        return 0;
    }
}

s32 CParticleCurve::firstKeyTime() const
{
    if (m_Track == nullptr || m_Track->getKeyCount() <= 0) {
        return 0;
    }
    return keyTimeMilliseconds(m_Track->getTimeType(), m_Track->getStoredKeyTime(0));
}

s32 CParticleCurve::lastKeyTime() const
{
    if (m_Track == nullptr || m_Track->getKeyCount() <= 0) {
        return 0;
    }
    return keyTimeMilliseconds(m_Track->getTimeType(), m_Track->getStoredKeyTime(m_Track->getKeyCount() - 1));
}

void CParticleCurve::evaluate(f32 fraction, void* out)
{
    if (m_Track == nullptr || !m_Track->isValid()) {
        return;
    }
    // The span starts at the first key, which need not lie at 0.
    const s32 first = firstKeyTime();
    const f32 time = static_cast<f32>(first) + fraction * static_cast<f32>(lastKeyTime() - first);
    m_Track->getValueAtTime(time, out, &m_Hint, true);
}

void CParticleCurve::evaluateAtTime(f32 timeMs, void* out)
{
    if (m_Track == nullptr || !m_Track->isValid()) {
        return;
    }
    m_Track->getValueAtTime(timeMs, out, &m_Hint, true);
}

s32 CParticleCurve::keyIndex(f32 timeMs)
{
    if (m_Track == nullptr) {
        return 0;
    }
    return m_Track->findKey(timeMs, &m_Hint, false).Key;
}

const void* CParticleCurve::keyValue(s32 index) const
{
    if (m_Track == nullptr || index < 0 || index >= m_Track->getKeyCount()) {
        return nullptr;
    }
    return m_Track->getValueAddress(index);
}

}  // namespace tessel::collada::ps
