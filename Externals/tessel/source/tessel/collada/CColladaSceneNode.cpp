#include "tessel/collada/CColladaSceneNode.h"

namespace tessel::collada {

CColladaSceneNode::CColladaSceneNode(const CColladaDatabase& database, const u8* record)
    : m_Database(database), m_Record(record)
{
}

}  // namespace tessel::collada
