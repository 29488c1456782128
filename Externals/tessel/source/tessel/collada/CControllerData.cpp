#include "tessel/collada/CControllerData.h"

#include "tessel/scene/ICameraSceneNode.h"

namespace tessel::collada {

s32 CControllerData::selectLevel(scene::ICameraSceneNode* camera, const core::aabbox3df& bounds, s32 currentLevel,
                                 f32 fixedDistance)
{
    if (m_First == nullptr || m_LastIndex < 0) {
        return 0;
    }
    f32 distance = fixedDistance;
    if (distance < 0 && camera != nullptr) {
        const core::vector3df centre = (bounds.MinEdge + bounds.MaxEdge) * 0.5f;
        distance = (camera->getAbsolutePosition() - centre).getLength();
    }
    if (distance < 0) {
        return 0;
    }
    // Each threshold moves away from the current level by its margin, so a
    // camera resting on a threshold keeps the level it has.
    s32 level = 0;
    for (s32 i = 0; i <= m_LastIndex; ++i) {
        const f32 margin = m_Second != nullptr ? m_Second[i] : 0.0f;
        const f32 threshold = currentLevel > i ? m_First[i] - margin : m_First[i] + margin;
        if (distance >= threshold) {
            level = i + 1;
        }
    }
    return level;
}

boost::intrusive_ptr<ISegmentedControllerData> CControllerData::makeVariant(u32 /*mask*/, s32 /*parameter*/)
{
    return new CControllerData(m_Kind, m_First, m_Second, m_LastIndex);
}

}  // namespace tessel::collada
