#include "tessel/collada/CColladaSceneNode.h"

namespace tessel::collada {

CColladaSceneNode::CColladaSceneNode(const CColladaDatabase& database, const u8* record)
    : m_Database(database), m_Record(record)
{
}

const char* CColladaSceneNode::getUID() const
{
    const char* id = m_Record != nullptr ? m_Database.getId(m_Record) : nullptr;
    return id != nullptr ? id : "";
}

}  // namespace tessel::collada
