#include "tessel/collada/CSegmentedMesh.h"

namespace tessel::collada {

CSegmentedMesh::CSegmentedMesh(const CColladaDatabase& database, video::IVideoDriver* /*driver*/, const u8* instance,
                               CRootSceneNode* /*root*/, bool sharing, const SStreamDescriptor& streams)
    : CMeshBase(core::aabbox3df(0, 0, 0, 0, 0, 0)),
      m_Database(database),
      m_Instance(instance),
      m_Sharing(sharing),
      m_Streams(streams)
{
}

boost::intrusive_ptr<scene::IMesh> CSegmentedMesh::clone() const
{
    boost::intrusive_ptr<CSegmentedMesh> copy(
        new CSegmentedMesh(m_Database, nullptr, m_Instance, nullptr, m_Sharing, m_Streams));
    copy->copyEntriesFrom(*this);
    return copy;
}

}  // namespace tessel::collada
