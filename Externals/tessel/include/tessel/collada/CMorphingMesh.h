#pragma once

#include <string>
#include <vector>

#include "tessel/core/tessel_types.h"

namespace tessel::collada {

// A mesh blended from morph targets by weights. This holds the weights the
// animation writes and the out-of-date mark of the blended result; building
// and drawing the blended geometry come with the Collada meshes.
class CMorphingMesh {
public:
    explicit CMorphingMesh(std::vector<f32> weights, std::string objectId = {}, std::string fileName = {});

    // The name the scene's root finds the mesh by.
    const std::string& getObjectId() const { return m_ObjectId; }

    s32 getWeightCount() const { return static_cast<s32>(m_Weights.size()); }
    // 0 for an index outside the weights (reported).
    f32 getWeight(s32 index) const;
    // An index outside the weights is reported and changes nothing; an equal
    // value changes nothing either.
    void setWeight(s32 index, f32 value);

    // Whether the weights changed since the blended result was built.
    bool isBlendOutOfDate() const { return m_BlendOutOfDate; }
    void setBlendUpToDate() { m_BlendOutOfDate = false; }

private:
    std::vector<f32> m_Weights;
    std::string m_ObjectId;
    std::string m_FileName;
    bool m_BlendOutOfDate = false;
};

}  // namespace tessel::collada
