#include "tessel/collada/CColladaLightSceneNode.h"

namespace tessel::collada {

CColladaLightSceneNode::CColladaLightSceneNode(const CColladaDatabase& database, const u8* light)
    : m_Database(database), m_Record(light)
{
}

const char* CColladaLightSceneNode::getUID() const
{
    const char* id = m_Record != nullptr ? m_Database.getId(m_Record) : nullptr;
    return id != nullptr ? id : "";
}

}  // namespace tessel::collada
