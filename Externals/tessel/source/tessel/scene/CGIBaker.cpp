/*
 * Evaluates baked probe lighting at a point and relights probes only when they are needed.
 * evaluate adds the result of computeLighting to the caller's values; computeLighting accepts
 * probe data only and hands over to evaluateLighting, which finds nearby probes, drops those
 * facing away and blends up to four. Relit probes and the two light colour tables sit in a cache
 * that is emptied by setData and by a switch of light set. Evaluation writes to that cache, so
 * calls on one baker must not overlap.
 */
#include "tessel/scene/CGIBaker.h"

#include <algorithm>
#include <atomic>

#include "tessel/debugger/EngineProfilerCategories.h"
#include "zkf/core/Assert.h"
#include "zkf/core/ProfilerScope.h"

namespace tessel::scene {

namespace {

// The report of data the baker cannot evaluate keeps the position the
// developer tools list it by.
constexpr const char* kBakerCheckSource = "source/tessel/scene/CGIBaker";
constexpr int kBakerCheckLine = 1886;

constexpr f32 kByteScale = 0.003921569f;  // 1/255
// Closer than this a probe is taken as is, because the weight 1 / (d * d) would grow past 1e10 and
// be infinite at zero.
constexpr f32 kSamePositionDistance = 0.00001f;
// More than are blended, since the facing test can reject some of them.
constexpr u32 kCandidateCount = 8;
constexpr u32 kBlendedProbeCount = 4;
constexpr f32 kLargestFloat = 3.4028235e38f;

// The colour modes of the two tables: the direct table takes intensity A,
// the bounce table intensity B.
constexpr u32 kDirectMode = 4;
constexpr u32 kBounceMode = 1;

zkf::debugger::ProfilerCategory& giBakerCategory()
{
    return debugger::getProfilerCategory(debugger::EPC_SCENE);
}

// Modes 2 and 3 split intensity A by the slot's flag, so for a given slot they add up to mode 4.
// The tables here use modes 4 and 1.
f32 slotFactor(const SGILightSlot& slot, u32 mode)
{
    switch (mode) {
    case 1:
        return slot.IntensityB;
    case 4:
        return slot.IntensityA;
    case 2:
        return slot.Flag != 0 ? slot.IntensityA : 0.0f;
    case 3:
        return slot.Flag != 0 ? 0.0f : slot.IntensityA;
    default:
        return 1.0f;
    }
}

// A light's colour for one table, or zero for a light the set does not
// place in a slot.
core::vector3df lightColor(const SGILightSet& lightSet, u32 light, u32 mode)
{
    if (light >= lightSet.Lights.size()) {
        return {};
    }
    const SGIBakedLight& baked = lightSet.Lights[light];
    if (baked.Slot >= kGILightSlotCount) {
        return {};
    }
    const SGILightSlot& slot = lightSet.Slots[baked.Slot];
    const f32 factor = slotFactor(slot, mode);
    core::vector3df color(slot.R * kByteScale * factor, slot.G * kByteScale * factor, slot.B * kByteScale * factor);
    // Slot 0 alone is tinted by the light's own colour. With a factor of 1, a slot red of 255 and
    // a light red of 51 give 1.0 * 0.2 = 0.2.
    if (baked.Slot == 0) {
        color *= core::vector3df(baked.R * kByteScale, baked.G * kByteScale, baked.B * kByteScale);
    }
    return color;
}

core::vector3df readVector(const SHeaderChunk& chunk, s64 offset)
{
    return {readValue<f32>(chunk, offset), readValue<f32>(chunk, offset + 4), readValue<f32>(chunk, offset + 8)};
}

}  // namespace

CGIBaker::CGIBaker() = default;
CGIBaker::~CGIBaker() = default;

void CGIBaker::setData(std::vector<u8> data)
{
    m_data = std::move(data);
    // The chunk points into m_data, so it has to be set again after each move. Null marks "no
    // data" for computeLighting.
    m_chunk.Data = m_data.empty() ? nullptr : m_data.data();
    m_chunk.Size = static_cast<u32>(m_data.size());
    // Probes relit from the old data no longer hold.
    if (m_cache) {
        // No probe has index -1, so each slot misses on its next use; the same value below forces
        // the colour tables to be rebuilt, as real set indices are 0 and 1.
        for (s32& index : m_cache->ProbeIndices) {
            index = -1;
        }
        m_cache->LightSetIndex = -1;
    }
}

// Leaves the outputs untouched if there is no data, the data is of another kind or no probe
// qualifies, so callers must initialise them.
void CGIBaker::computeLighting(const core::vector3df& position, core::vector3df coefficients[4],
                               core::vector3df& direction, core::vector3df& color)
{
    if (m_chunk.Data == nullptr) {
        return;
    }
    const u32 kind = readValue<SGIDataDescription>(m_chunk, 0).Kind;
    if (kind != kGIDataKindProbes) {
        // One flag for all bakers: once it is set the report stops, but unsupported data is still
        // turned away.
        static std::atomic<bool> neverAgain{false};
        if (!neverAgain.load(std::memory_order_relaxed) && zkf::AreAssertsEnabled()) {
            zkf::detail::OnAssertResult(zkf::Assert(kBakerCheckSource, kBakerCheckLine, "%s", "Not supported"),
                                        neverAgain);
        }
        return;
    }
    evaluateLighting(position, coefficients, direction, color);
}

void CGIBaker::evaluate(const core::vector3df& point, video::SGlobalIlluminationValues& out)
{
    core::vector3df coefficients[4];
    core::vector3df direction;
    core::vector3df color;
    computeLighting(point, coefficients, direction, color);
    for (u32 k = 0; k < 4; ++k) {
        for (u32 c = 0; c < 3; ++c) {
            out.basisColors[k][c] += coefficients[k][c];
        }
    }
    for (u32 c = 0; c < 3; ++c) {
        out.hotspotPosition[c] += direction[c];
        out.hotspotColor[c] += color[c];
    }
}

// Fills the tables to the end, with zero for lights the data did not bake, so no colour of an
// earlier set survives.
void CGIBaker::buildColorTables(const SGILightSet& lightSet, u32 lightCount)
{
    for (u32 i = 0; i < kGIColorTableSize; ++i) {
        const bool baked = i < lightCount;
        m_cache->Direct[i] = baked ? lightColor(lightSet, i, kDirectMode) : core::vector3df();
        m_cache->Bounce[i] = baked ? lightColor(lightSet, i, kBounceMode) : core::vector3df();
    }
}

void CGIBaker::relightProbe(SGIRelitProbe& entry, u32 probe, const SGILightSet& lightSet, const core::vector3df* direct,
                            const core::vector3df* bounce) const
{
    zkf::debugger::ProfilerScope scope("[Tessel] CGIBaker::relightProbe", nullptr, giBakerCategory());
    ++m_relightCount;
    const SGIDataDescription description = readValue<SGIDataDescription>(m_chunk, 0);
    // Widened to 64 bits before multiplying, so that a large probe index cannot wrap the offset.
    const s64 record = description.ProbesOffset + static_cast<s64>(probe) * kGIProbeRecordSize;
    const core::vector3df origin = readVector(m_chunk, record);
    const core::vector3df normal = readVector(m_chunk, record + 12);
    const f32 offset = readValue<f32>(m_chunk, record + 24);
    // Blending measures distance from this shifted position, while the facing test uses the
    // unshifted origin.
    entry.Position = origin + normal * offset;
    // The slot may still hold another probe's dominant light, which would otherwise win the
    // comparison below.
    entry.DominantIntensity = 0;
    entry.DominantDirection = {};
    entry.DominantColor = {};

    const s64 reference = description.ProbeLightReferencesOffset + static_cast<s64>(probe) * kGIProbeLightReferenceSize;
    // A light list is one count byte followed by that many one-byte light indices.
    const s64 listOffset = description.LightIndexListsOffset + static_cast<s64>(readValue<u32>(m_chunk, reference));
    const s64 firstWeight = readValue<u32>(m_chunk, reference + 4);
    const u32 lightCount = readValue<u8>(m_chunk, listOffset);

    // Cells past those the set describes have no colours to read.
    const s64 cellsPerProbe = static_cast<s64>(lightSet.SkyGridSize) * lightSet.SkyGridSize;
    const u32 usedCells = std::min<u32>(lightSet.UsedCellCount, static_cast<u32>(lightSet.Cells.size()));

    for (u32 k = 0; k < 4; ++k) {
        core::vector3df sum;
        // The stride is the full grid, not the cells in use: with a grid size of 8, coefficient 1
        // of probe 2 starts at record (2 * 4 + 1) * 64 = 576.
        const s64 transfer =
            description.TransferOffset + ((static_cast<s64>(probe) * 4 + k) * cellsPerProbe) * kGITransferRecordSize;
        for (u32 i = 0; i < usedCells; ++i) {
            const s64 at = transfer + static_cast<s64>(i) * kGITransferRecordSize;
            const f32 c0 = readValue<f32>(m_chunk, at);
            const f32 c1 = readValue<f32>(m_chunk, at + 4);
            const f32 c2 = readValue<f32>(m_chunk, at + 8);
            const f32 c3 = readValue<f32>(m_chunk, at + 12);
            const SGISkyCell& cell = lightSet.Cells[i];
            sum += cell.A * c3 + core::vector3df(c0 * cell.S.X, c1 * cell.S.Y, c2 * cell.S.Z);
        }
        for (u32 j = 0; j < lightCount; ++j) {
            const u32 light = readValue<u8>(m_chunk, listOffset + 1 + j);
            // A light the data did not bake has no table entry or direction.
            if (light >= description.LightCount) {
                continue;
            }
            // Weights lie in one row of lightCount records per coefficient. With firstWeight 100
            // and 3 lights, k = 2 and j = 1 give record 100 + 6 + 1 = 107; a skipped light still
            // occupies its place.
            const s64 weight = description.LightWeightsOffset +
                               (firstWeight + static_cast<s64>(k) * lightCount + j) * kGILightWeightSize;
            const f32 q0 = readValue<u8>(m_chunk, weight);
            const f32 q1 = readValue<u8>(m_chunk, weight + 1);
            const f32 q2 = readValue<u8>(m_chunk, weight + 2);
            const f32 q3 = readValue<u8>(m_chunk, weight + 3);
            // The fourth byte scales direct light evenly, the first three scale bounced light per
            // channel.
            const core::vector3df directPart = direct[light] * (q3 / 255.0f);
            const core::vector3df bouncePart = bounce[light] * core::vector3df(q0 / 255.0f, q1 / 255.0f, q2 / 255.0f);
            sum += directPart + bouncePart;
            // Squared length is enough for comparing. The strongest direct part over all four
            // coefficients wins, and the first one stays on a tie.
            const f32 intensity = directPart.getLengthSQ();
            if (intensity > entry.DominantIntensity) {
                entry.DominantDirection =
                    readVector(m_chunk, description.LightsOffset + static_cast<s64>(light) * kGILightRecordSize +
                                            kGILightDirectionOffset);
                entry.DominantColor = directPart;
                entry.DominantIntensity = intensity;
            }
        }
        entry.Coefficients[k] = sum;
    }
}

void CGIBaker::evaluateLighting(const core::vector3df& position, core::vector3df coefficients[4],
                                core::vector3df& direction, core::vector3df& color)
{
    zkf::debugger::ProfilerScope scope("[Tessel] CGIBaker::evaluateLighting", nullptr, giBakerCategory());
    if (!m_cache) {
        m_cache = std::make_unique<SGIProbeCache>();
    }
    const SGIDataDescription description = readValue<SGIDataDescription>(m_chunk, 0);
    const s32 setIndex = static_cast<s32>(m_lightSetIndex % 2);
    const SGILightSet& lightSet = m_lightSets[setIndex];
    // Cached coefficients contain the old set's colours, so the probes are dropped along with the
    // tables.
    if (m_cache->LightSetIndex != setIndex) {
        buildColorTables(lightSet, description.LightCount);
        m_cache->LightSetIndex = setIndex;
        for (s32& index : m_cache->ProbeIndices) {
            index = -1;
        }
    }

    s32 candidates[kCandidateCount];
    // The search has no distance limit, and -1 excludes no probe.
    u32 count = m_tree.findNearest(candidates, kCandidateCount, position, kLargestFloat, -1);
    // A probe whose surface faces away from the point does not light it; the
    // last candidate takes its place and is examined next.
    for (u32 i = 0; i < count;) {
        const s64 record = description.ProbesOffset + static_cast<s64>(candidates[i]) * kGIProbeRecordSize;
        const core::vector3df origin = readVector(m_chunk, record);
        const core::vector3df normal = readVector(m_chunk, record + 12);
        // Tests the point against the plane through the probe's origin: with normal (0, 1, 0) and
        // origin height 2, a point at height 1 is rejected and one at height 2 is kept.
        if (normal.dotProduct(origin) > normal.dotProduct(position)) {
            candidates[i] = candidates[--count];
            continue;
        }
        ++i;
    }
    if (count == 0) {
        return;
    }
    count = std::min(count, kBlendedProbeCount);

    core::vector3df sum[4];
    core::vector3df sumDirection;
    core::vector3df sumColor;
    f32 W = 0;
    f32 V = 0;
    for (u32 i = 0; i < count; ++i) {
        const s32 probe = candidates[i];
        // Probes with the same remainder share a slot and evict each other, so a relit entry is
        // used up within its own loop pass.
        const u32 slot = static_cast<u32>(probe) % SGIProbeCache::kSlotCount;
        SGIRelitProbe& relit = m_cache->Probes[slot];
        if (m_cache->ProbeIndices[slot] != probe) {
            relightProbe(relit, static_cast<u32>(probe), lightSet, m_cache->Direct, m_cache->Bounce);
            m_cache->ProbeIndices[slot] = probe;
        }
        const f32 d = relit.Position.getDistanceFrom(position);
        // Replaces the outputs and drops what was summed so far, whereas the blend below adds to
        // them; evaluate passes zeroed values.
        if (d < kSamePositionDistance) {
            for (u32 k = 0; k < 4; ++k) {
                coefficients[k] = relit.Coefficients[k];
            }
            if (relit.DominantIntensity != 0) {
                direction = relit.DominantDirection;
                color = relit.DominantColor;
            }
            return;
        }
        // Distances 1 and 2 give weights 1 and 0.25, which become shares of 0.8 and 0.2 after
        // division by W.
        const f32 w = 1.0f / (d * d);
        for (u32 k = 0; k < 4; ++k) {
            sum[k] += relit.Coefficients[k] * w;
        }
        W += w;
        // Brightness counts as well as nearness, so a probe without direct light does not pull the
        // direction. V stays 0 if none has any, hence the check before dividing.
        const f32 v = w * relit.DominantIntensity;
        sumDirection += relit.DominantDirection * v;
        sumColor += relit.DominantColor * v;
        V += v;
    }
    for (u32 k = 0; k < 4; ++k) {
        coefficients[k] += sum[k] * (1.0f / W);
    }
    if (V > 0) {
        direction += sumDirection * (1.0f / V);
        color += sumColor * (1.0f / V);
    }
}

}  // namespace tessel::scene
