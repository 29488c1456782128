#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ColladaMeshFixtures.h"
#include "bdae/MeshData.h"
#include "bdae/ParticleRecords.h"
#include "bdae/Writer.h"
#include "tessel/collada/res/ResLayout.h"

namespace tesseltest {

// A skin "skin" of quad "quad" (four vertices) by `joints` joints "j<i>",
// each vertex bound to joint 0 and joint 1 % joints half and half.
inline bdae::SkinController twoJointSkin(uint32_t joints = 2)
{
    bdae::SkinController skin;
    skin.id = "skin";
    skin.source = "#quad";
    skin.influenceCount = 2;
    for (uint32_t j = 0; j < joints; ++j) {
        skin.joints.push_back("j" + std::to_string(j));
        skin.inverseBindMatrices.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    }
    for (uint32_t v = 0; v < 4; ++v) {
        skin.influenceJoints.push_back({0, static_cast<uint8_t>(1 % joints), 0, 0});
        skin.influenceWeights.push_back({0.5f, 0.5f});
    }
    return skin;
}

// A resource of quad "quad" and the skins given.
inline std::vector<uint8_t> skinResource(const std::vector<bdae::SkinController>& skins,
                                         const std::vector<bdae::MorphController>& morphs = {})
{
    namespace lay = tessel::collada::res::layout;
    bdae::Writer writer;
    writer.putString(bdae::Writer::Root + lay::RootVersion, lay::VersionText);
    bdae::putGeometries(writer, {bdae::Geometry{"quad", quadMeshData(0.0f, 1), 0}});
    bdae::putControllers(writer, skins, morphs);
    return writer.finish();
}

}  // namespace tesseltest
