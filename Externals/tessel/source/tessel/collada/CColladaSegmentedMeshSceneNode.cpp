/*
 * Keeps a list of meshes for each segment number, growing the table as higher numbers arrive and
 * answering an unknown segment with a shared empty list.
 */
#include "tessel/collada/CColladaSegmentedMeshSceneNode.h"

#include "tessel/os/Printer.h"
#include "tessel/scene/IMesh.h"

namespace tessel::collada {

void CColladaSegmentedMeshSceneNode::addSegmentMesh(s32 segment, scene::IMesh* mesh)
{
    if (segment < 0) {
        os::Printer::logf(ELL_ERROR, "segmented mesh node %s: segment %d out of range, ignored", getUID(), segment);
        return;
    }
    // Adding segment 3 to an empty table makes four lists, of which 0 to 2 stay empty.
    if (static_cast<u32>(segment) >= m_Segments.size()) {
        m_Segments.resize(static_cast<size_t>(segment) + 1);
    }
    m_Segments[static_cast<size_t>(segment)].push_back(mesh);
}

const std::vector<boost::intrusive_ptr<scene::IMesh>>& CColladaSegmentedMeshSceneNode::getSegmentMeshes(
    u32 segment) const
{
    static const std::vector<boost::intrusive_ptr<scene::IMesh>> none;
    return segment < m_Segments.size() ? m_Segments[segment] : none;
}

}  // namespace tessel::collada
