#include "tessel/collada/CColladaCameraSceneNode.h"

#include "tessel/collada/res/ResLayout.h"

namespace tessel::collada {

CColladaCameraSceneNode::CColladaCameraSceneNode(const CColladaDatabase& database, const u8* camera)
    : m_Database(database), m_Record(camera)
{
}

const char* CColladaCameraSceneNode::getUID() const
{
    const char* id = m_Record != nullptr ? m_Database.getId(m_Record) : nullptr;
    return id != nullptr ? id : "";
}

const char* CColladaCameraSceneNode::getTargetReference() const
{
    const char* target = m_Record != nullptr && m_Database.contains(m_Record, res::layout::CameraTarget + 4)
                             ? m_Database.getString(m_Record + res::layout::CameraTarget)
                             : nullptr;
    return target != nullptr ? target : "";
}

}  // namespace tessel::collada
