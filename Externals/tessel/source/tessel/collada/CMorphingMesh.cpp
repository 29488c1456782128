#include "tessel/collada/CMorphingMesh.h"

#include <utility>

#include "zkf/core/Assert.h"

namespace tessel::collada {

CMorphingMesh::CMorphingMesh(std::vector<f32> weights, std::string objectId, std::string fileName)
    : m_Weights(std::move(weights)), m_ObjectId(std::move(objectId)), m_FileName(std::move(fileName))
{
}

f32 CMorphingMesh::getWeight(s32 index) const
{
    const bool inside = index >= 0 && index < getWeightCount();
    ZKF_ASSERT_MSG(inside, "[Tessel: Warning] - CMorphingMesh::getWeight(%i) failed\n ObjectID: %s\n Filename: %s",
                   index, m_ObjectId.c_str(), m_FileName.empty() ? "(null)" : m_FileName.c_str());
    return inside ? m_Weights[static_cast<size_t>(index)] : 0.0f;
}

void CMorphingMesh::setWeight(s32 index, f32 value)
{
    const bool inside = index >= 0 && index < getWeightCount();
    ZKF_ASSERT_MSG(inside, "[Tessel: Warning] - CMorphingMesh::setWeight(%i, %f) failed\n ObjectID: %s\n Filename: %s",
                   index, static_cast<double>(value), m_ObjectId.c_str(),
                   m_FileName.empty() ? "(null)" : m_FileName.c_str());
    if (!inside || m_Weights[static_cast<size_t>(index)] == value) {
        return;
    }
    m_Weights[static_cast<size_t>(index)] = value;
    m_BlendOutOfDate = true;
}

}  // namespace tessel::collada
