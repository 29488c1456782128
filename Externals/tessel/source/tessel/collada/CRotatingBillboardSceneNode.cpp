#include "tessel/collada/CRotatingBillboardSceneNode.h"

#include "tessel/collada/CRootSceneNode.h"

namespace tessel::collada {

CRotatingBillboardSceneNode::CRotatingBillboardSceneNode(const CColladaDatabase& database,
                                                         video::IVideoDriver* /*driver*/, const u8* record,
                                                         CRootSceneNode* root)
    : m_Database(database), m_Record(record), m_Root(root)
{
}

const char* CRotatingBillboardSceneNode::getUID() const
{
    const char* id = m_Record != nullptr ? m_Database.getId(m_Record) : nullptr;
    return id != nullptr ? id : "";
}

void CRotatingBillboardSceneNode::setMaterial(const u8* material, video::IVideoDriver* driver)
{
    if (m_Root != nullptr) {
        m_Material = m_Root->getMaterialForRecord(m_Database, material, driver);
        return;
    }
    m_Material = m_Database.constructMaterial(driver, material, nullptr);
}

}  // namespace tessel::collada
