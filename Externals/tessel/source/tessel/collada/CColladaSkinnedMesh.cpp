#include "tessel/collada/CColladaSkinnedMesh.h"

namespace tessel::collada {

CColladaSkinnedMesh::CColladaSkinnedMesh(const CColladaDatabase& database, video::IVideoDriver* /*driver*/,
                                         const u8* controller, CRootSceneNode* /*root*/)
    : IColladaMesh(core::aabbox3df(0, 0, 0, 0, 0, 0)), m_Database(database), m_Controller(controller)
{
}

void CColladaSkinnedMesh::bindToRoot(CRootSceneNode* root)
{
    m_BoundRoot = root;
    m_CachedJointIndex = -1;
}

boost::intrusive_ptr<scene::IMesh> CColladaSkinnedMesh::clone() const
{
    boost::intrusive_ptr<CColladaSkinnedMesh> copy(new CColladaSkinnedMesh(m_Database, nullptr, m_Controller, nullptr));
    copy->copyEntriesFrom(*this);
    copy->bindToRoot(m_BoundRoot);
    return copy;
}

}  // namespace tessel::collada
