// Births: how many particles a step adds, booked against the system's
// effective maximum.
#include <algorithm>
#include <cmath>

#include "tessel/collada/animation/ITimeline.h"
#include "tessel/collada/ps/CParticleCurve.h"
#include "tessel/collada/ps/CParticleModels.h"
#include "tessel/collada/ps/CParticleSystemManager.h"
#include "tessel/debugger/EngineProfilerCategories.h"
#include "zkf/core/ProfilerScope.h"

namespace tessel::collada::ps {

bool CParticleEmissionModel::followEmissionTrack()
{
    if (timeline == nullptr) {
        return false;
    }
    CParticleCurve curve(*this, emissionTrack);
    const f32 now = timeline->getTime();
    if (syncToTimeline == 0) {
        curve.evaluateAtTime(now, &rateFactor);
        return true;
    }
    const f32 start = timeline->getCurrentClipStart();
    const f32 end = timeline->getCurrentClipEnd();
    f32 prev = now - timeStep * 1000.0f;
    if (timeline->isLooping()) {
        // A remainder that keeps its sign would put a time before the
        // start and hide the wrap; an empty range has no place to wrap to.
        if (end > start) {
            prev = std::fmod(prev - start, end - start);
            if (prev < 0.0f) {
                prev += end - start;
            }
            prev += start;
        } else {
            prev = start;
        }
    } else {
        prev = std::max(prev, start);
    }
    const s32 keyNow = curve.keyIndex(now);
    const s32 keyPrev = curve.keyIndex(prev);
    if (keyNow == keyPrev) {
        curve.evaluateAtTime(now, &rateFactor);
        return true;
    }
    const auto sumKeys = [&curve](s32 from, s32 to) {
        f32 sum = 0.0f;
        for (s32 k = from; k <= to; ++k) {
            if (const auto* value = static_cast<const f32*>(curve.keyValue(k))) {
                sum += *value;
            }
        }
        return sum;
    };
    if (prev <= now) {
        rateFactor = sumKeys(keyPrev, keyNow);
    } else {
        rateFactor = sumKeys(curve.keyIndex(start), keyNow) + sumKeys(keyPrev, curve.keyIndex(end));
    }
    return true;
}

u32 CParticleEmissionModel::generateParticles()
{
    const zkf::debugger::ProfilerScope scope("[Tessel] ps - generateParticles", nullptr,
                                             debugger::getProfilerCategory(debugger::EPC_SCENE_PARTICLE_SYSTEM));
    const auto count = static_cast<u32>(particles.size());
    if (isCurveUsable(emissionTrack) && !followEmissionTrack()) {
        return count;
    }
    f32 lodRate = 1.0f;
    CParticleCurve lodCurve(*this, emissionLodCurve);
    if (lodCurve.isUsable()) {
        lodCurve.evaluate(lodFactor, &lodRate);
    }
    const f32 stepRate = timeStep * lodRate;
    const f32 r = emissionRateNoiseFrequency != 0.0f ? noiseSigned(16, emissionRateNoiseFrequency, time, 1.0f)
                                                     : random.uniform(-1.0f, 1.0f);
    const f32 births = stepRate * rateFactor * emissionRate + emissionCarry + r * stepRate * emissionRateVariation;
    // Rates come from resources: a count beyond any list, or not a number,
    // must not reach the integer conversion.
    const f64 whole = std::isnan(births) ? 0.0 : std::trunc(std::clamp<f64>(births, -1.0, 2147483647.0));
    const auto n = static_cast<s64>(whole);
    emissionCarry = std::max(0.0f, births - static_cast<f32>(whole));
    if (std::isnan(emissionCarry) || std::isinf(emissionCarry)) {
        emissionCarry = 0.0f;
    }
    if (n < 1) {
        return count;
    }
    const s32 maximum = getEffectiveMaxParticles();
    const s64 target = std::min<s64>(static_cast<s64>(count) + n, maximum);
    CParticleSystemManager& manager = CParticleSystemManager::getInstance();
    if (particles.capacity() == 0) {
        manager.bookParticles(getParticleSystem(), maximum);
    }
    // The list never grows past its booking: the records of the budget are
    // all it may hold, and births beyond it are lost (not carried).
    const auto size = static_cast<size_t>(std::min<s64>(target, static_cast<s64>(particles.capacity())));
    if (size < particles.size()) {
        manager.freeParticles(particles.data() + size, particles.size() - size);
        particles.resize(size);
    }
    while (particles.size() < size) {
        particles.push_back(manager.allocateParticle());
    }
    return static_cast<u32>(std::min<size_t>(size, count));
}

}  // namespace tessel::collada::ps
