/*
 * Answers what light reaches a point, by sampling the light volumes that contain it or lie near it
 * and packing the result into shader constants. The mode flags choose how volumes combine: one
 * volume alone, a weighted average, or a cross-fade between two. The sampling methods read the
 * same volume list, layer and flags, and where one containing volume is enough, list order decides
 * which.
 */
#include "tessel/scene/CLightVolumeManager.h"

#include <cmath>

#include "tessel/os/Printer.h"

namespace tessel::scene {

namespace {

// A volume near the point, with its distance.
struct SFoundVolume {
    const CLightVolume* volume = nullptr;
    f32 distance = 0;
};

constexpr f32 kPi = 3.1415927f;

}  // namespace

void shToShaderConstants(const SLightVolumeSample& sample, core::vector4df& cAr, core::vector4df& cAg,
                         core::vector4df& cAb, core::vector4df& cBr, core::vector4df& cBg, core::vector4df& cBb,
                         core::vector3df& cC, core::vector3df& direction, core::vector3df& color)
{
    const f32 sqrtPi = std::sqrt(kPi);
    const f32 a = std::sqrt(3.0f) / (3.0f * sqrtPi);
    const f32 b = 1.0f / (2.0f * sqrtPi);
    const f32 c = std::sqrt(5.0f) / (16.0f * sqrtPi);
    const f32 d = std::sqrt(15.0f) / (8.0f * sqrtPi);
    core::vector4df* cA[3] = {&cAr, &cAg, &cAb};
    core::vector4df* cB[3] = {&cBr, &cBg, &cBb};
    for (u32 channel = 0; channel < 3; ++channel) {
        auto sh = [&](u32 index) { return sample.coefficient(channel, index); };
        // Packs nine coefficients per channel into polynomial terms of the normal: cA holds the
        // linear terms and the constant, cB and cC the quadratic ones. The term c * (3z² - 1) is
        // split, so 3c goes to z² in cB and -c joins the constant in cA. The factors are about a =
        // 0.326, b = 0.282, c = 0.079 and d = 0.273.
        cA[channel]->set(-a * sh(3), -a * sh(1), a * sh(2), b * sh(0) - c * sh(6));
        cB[channel]->set(d * sh(4), -d * sh(5), 3.0f * c * sh(6), -d * sh(7));
        cC[channel] = d / 2.0f * sh(8);
    }
    direction = sample.Direction;
    color = sample.Color;
}

CLightVolumeManager::CLightVolumeManager(video::IVideoDriver* owner) : m_owner(owner) {}

CLightVolumeManager::~CLightVolumeManager() = default;

void CLightVolumeManager::getLightingConstants(const core::vector3df& position, core::vector4df& cAr,
                                               core::vector4df& cAg, core::vector4df& cAb, core::vector4df& cBr,
                                               core::vector4df& cBg, core::vector4df& cBb, core::vector3df& cC,
                                               core::vector3df& direction, core::vector3df& color)
{
    SLightVolumeSample sample;
    sampleLighting(sample, position);
    shToShaderConstants(sample, cAr, cAg, cAb, cBr, cBg, cBb, cC, direction, color);
}

void CLightVolumeManager::sampleLighting(SLightVolumeSample& out, const core::vector3df& position)
{
    // Without the blend flag the other two mode flags have no effect. With it, accumulate wins
    // over modulate when both are set, and neither gives a cleared sample.
    if ((m_modeFlags & EMF_BLEND) == 0) {
        sampleNearest(out, position);
    } else if ((m_modeFlags & EMF_ACCUMULATE) != 0) {
        sampleAccumulated(out, position);
    } else if ((m_modeFlags & EMF_MODULATE) != 0) {
        sampleModulated(out, position);
    } else {
        out.clear();
    }
}

void CLightVolumeManager::sampleNearest(SLightVolumeSample& out, const core::vector3df& position) const
{
    for (const auto& volume : m_volumes) {
        if (volume->contains(position)) {
            volume->sample(out, position, m_layer);
            return;
        }
    }
    const CLightVolume* nearest = nullptr;
    f32 nearestDistance = 0;
    if ((m_modeFlags & EMF_NEAR) != 0) {
        for (const auto& volume : m_volumes) {
            const f32 distance = volume->getDistance(position);
            // The strict comparison keeps the earlier volume when two are equally far.
            if (distance <= m_searchDistance && (nearest == nullptr || distance < nearestDistance)) {
                nearest = volume.get();
                nearestDistance = distance;
            }
        }
    }
    if (nearest == nullptr) {
        // Full red and blue without green marks a point that no volume lights.
        out.setAmbient(1.0f, 0.0f, 1.0f);
        return;
    }
    SLightVolumeSample sample;
    nearest->sample(sample, position, m_layer);
    // Fades towards a default sample with distance: 2 units away with a falloff of 8 gives a
    // factor of 0.25.
    out = SLightVolumeSample::lerp(sample, SLightVolumeSample(), nearestDistance / nearest->FalloffDistance);
}

void CLightVolumeManager::sampleAccumulated(SLightVolumeSample& out, const core::vector3df& position) const
{
    out.clear();
    f32 weightSum = 0;
    u32 collected = 0;
    for (const auto& volume : m_volumes) {
        SLightVolumeSample sample;
        if (volume->contains(position)) {
            volume->sample(sample, position, m_layer);
            out.add(sample);
            weightSum += 1.0f;
            ++collected;
            continue;
        }
        if ((m_modeFlags & EMF_NEAR) == 0) {
            continue;
        }
        const f32 distance = volume->getDistance(position);
        // Written as a negation so that a distance that is not a number is skipped as well.
        if (!(distance <= volume->FalloffDistance)) {
            continue;
        }
        const f32 weight = 1.0f - distance / volume->FalloffDistance;
        volume->sample(sample, position, m_layer);
        out.add(SLightVolumeSample::scale(sample, weight));
        weightSum += weight;
        ++collected;
    }
    // A lone volume is not normalised, so it keeps its fade: at 6 of 8 units it contributes a
    // quarter. Weights of 1 and 0.75 are divided by 1.75. The sum is zero when the volumes found
    // all lie exactly at their falloff distance.
    if (collected >= 2 && weightSum != 0.0f) {
        out.multiply(1.0f / weightSum);
    }
}

void CLightVolumeManager::sampleModulated(SLightVolumeSample& out, const core::vector3df& position) const
{
    // Containment ends the search, so the blending below deals with volumes the point is outside
    // of.
    for (const auto& volume : m_volumes) {
        if (volume->contains(position)) {
            volume->sample(out, position, m_layer);
            return;
        }
    }
    // Only two near volumes can be modulated; a third is counted to be refused.
    SFoundVolume near[2];
    u32 nearCount = 0;
    if ((m_modeFlags & EMF_NEAR) != 0) {
        for (const auto& volume : m_volumes) {
            const f32 distance = volume->getDistance(position);
            if (distance <= volume->FalloffDistance) {
                if (nearCount < 2) {
                    near[nearCount] = {volume.get(), distance};
                }
                ++nearCount;
            }
        }
    }
    if (nearCount == 0) {
        out.clear();
        return;
    }
    if (nearCount > 2) {
        os::Printer::log("Warning : can't modulate more than 2 volumes...", ELL_INFORMATION);
        out.clear();
        return;
    }
    SLightVolumeSample first;
    near[0].volume->sample(first, position, m_layer);
    if (nearCount == 1) {
        out = SLightVolumeSample::lerp(first, SLightVolumeSample(), near[0].distance / near[0].volume->FalloffDistance);
        return;
    }
    SLightVolumeSample second;
    near[1].volume->sample(second, position, m_layer);
    // The closer volume weighs more: distances 1 and 3 give 0.25, which is three quarters of the
    // first sample and one quarter of the second.
    out = SLightVolumeSample::lerp(first, second, near[0].distance / (near[0].distance + near[1].distance));
}

}  // namespace tessel::scene
