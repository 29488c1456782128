#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/CColladaMeshSceneNode.h"

namespace tessel::collada {

inline constexpr u32 ESNT_COLLADA_SEGMENTED_MESH = scene::makeSceneNodeType('d', 'a', 'e', 'M');

// The node of a segmented mesh instance: it shows the mesh made for the
// instance and keeps, per segment, the meshes that make the segment up.
class CColladaSegmentedMeshSceneNode : public CColladaMeshSceneNode {
public:
    using CColladaMeshSceneNode::CColladaMeshSceneNode;

    u32 getType() const override { return ESNT_COLLADA_SEGMENTED_MESH; }

    // Appends `mesh` to the meshes of segment `segment`; a negative segment
    // is reported and ignored.
    void addSegmentMesh(s32 segment, scene::IMesh* mesh);
    u32 getSegmentCount() const { return static_cast<u32>(m_Segments.size()); }
    // The meshes of a segment; empty for a segment that has none.
    const std::vector<boost::intrusive_ptr<scene::IMesh>>& getSegmentMeshes(u32 segment) const;

private:
    std::vector<std::vector<boost::intrusive_ptr<scene::IMesh>>> m_Segments;
};

}  // namespace tessel::collada
