#pragma once

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/ILODSelector.h"

namespace tessel::io {
class IReadFile;
class IWriteFile;
}  // namespace tessel::io

namespace tessel::collada {

// The level choice of a Collada LOD mesh node: thresholds between levels
// (level count = threshold count + 1), each with a hysteresis value that
// keeps a level from flickering at its threshold. Selectors are shared by
// every node (and clone) of one LOD description; they carry a name and
// write themselves to streams.
class ILODSelector : public scene::ILODSelector {
public:
    // Like selectLevel, by the squared distance from `point`.
    virtual s32 selectLevelFromPoint(scene::ICameraSceneNode* camera, const core::vector3df& point,
                                     const core::aabbox3df& bounds, s32 currentLevel, f32 maxSquaredDistance) = 0;
    virtual u32 getType() const = 0;
    // The thresholds' and hysteresis values' raw bytes, the name's length
    // plus one (u32) and the name with its terminating zero.
    virtual void writeRaw(io::IWriteFile& out) const;
    // Type, name, thresholds and hysteresis values, little-endian.
    virtual void write(io::IWriteFile& out) const;
    // What write wrote (the type word is skipped); false and unchanged on a
    // short stream.
    virtual bool read(io::IReadFile& in);
    // A selector over the levels whose bits `levelMask` sets; with
    // `keepFirst` the kept levels are the first ones.
    virtual boost::intrusive_ptr<ILODSelector> createSubset(u32 levelMask, bool keepFirst) const = 0;
    const char* getName() const { return m_Name.c_str(); }
    void setName(const char* name) { m_Name = name != nullptr ? name : ""; }

    s32 getLevelCount() const override { return static_cast<s32>(m_Thresholds.size()) + 1; }
    const std::vector<f32>& getThresholds() const { return m_Thresholds; }
    const std::vector<f32>& getHysteresis() const { return m_Hysteresis; }

protected:
    // Called once thresholds or hysteresis values changed.
    virtual void onValuesChanged() {}

    std::string m_Name;
    std::vector<f32> m_Thresholds;
    std::vector<f32> m_Hysteresis;
};

inline constexpr u32 ELODS_DISTANCE = 0x676e6172;   // 'rang'
inline constexpr u32 ELODS_PROJECTED = 0x6a6f7270;  // 'proj'

// Levels by the distance from the camera to the box: thresholds ascending
// in scene units, level 0 nearest.
class CDistanceLODSelector final : public ILODSelector {
public:
    CDistanceLODSelector() { onValuesChanged(); }
    // `count` thresholds and hysteresis values as stored in a resource.
    CDistanceLODSelector(const f32* thresholds, const f32* hysteresis, u32 count);
    // Taken only when both have one length, every threshold is above 0 and
    // every hysteresis value below its threshold; else one level.
    CDistanceLODSelector(const std::vector<f32>& thresholds, const std::vector<f32>& hysteresis);

    s32 selectLevel(scene::ICameraSceneNode* camera, const core::aabbox3df& bounds, s32 currentLevel,
                    f32 maxDistance) override;
    s32 selectLevelFromPoint(scene::ICameraSceneNode* camera, const core::vector3df& point,
                             const core::aabbox3df& bounds, s32 currentLevel, f32 maxSquaredDistance) override;
    u32 getType() const override { return ELODS_DISTANCE; }
    boost::intrusive_ptr<ILODSelector> createSubset(u32 levelMask, bool keepFirst) const override;

private:
    void onValuesChanged() override;

    // Each threshold squared and then the largest float; each hysteresis
    // value squared and then 0.
    std::vector<f32> m_SquaredThresholds;
    std::vector<f32> m_SquaredHysteresis;
};

// Levels by the area the box covers on the screen, in normalised device
// coordinates (the screen spans -1..1): thresholds descending, level 0
// largest.
class CProjectedAreaLODSelector final : public ILODSelector {
public:
    CProjectedAreaLODSelector() = default;
    CProjectedAreaLODSelector(const f32* thresholds, const f32* hysteresis, u32 count);
    // Taken only when both have one length and every threshold is below
    // 2^32; else one level.
    CProjectedAreaLODSelector(const std::vector<f32>& thresholds, const std::vector<f32>& hysteresis);

    s32 selectLevel(scene::ICameraSceneNode* camera, const core::aabbox3df& bounds, s32 currentLevel,
                    f32 maxDistance) override;
    s32 selectLevelFromPoint(scene::ICameraSceneNode* camera, const core::vector3df& point,
                             const core::aabbox3df& bounds, s32 currentLevel, f32 maxSquaredDistance) override;
    u32 getType() const override { return ELODS_PROJECTED; }
    boost::intrusive_ptr<ILODSelector> createSubset(u32 levelMask, bool keepFirst) const override;

    // The screen area of `box` seen by `camera` (its view and projection),
    // -1 when the camera is inside the box.
    static f32 getProjectedArea(scene::ICameraSceneNode& camera, const core::aabbox3df& box);
};

}  // namespace tessel::collada
