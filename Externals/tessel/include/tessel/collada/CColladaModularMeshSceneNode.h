#pragma once

#include "tessel/collada/CColladaSkinnedMeshSceneNode.h"

namespace tessel::collada {

class CSegmentedMesh;

inline constexpr u32 ESNT_COLLADA_MODULAR_MESH = scene::makeSceneNodeType('d', 'a', 'e', 'M');

// The node of a segmented mesh: one enumeration attribute per segment
// chooses the variant it shows, it registers as one render-list entry
// drawing every combined buffer, and it prepares the segments' override
// buffers.
class CColladaModularMeshSceneNode : public CColladaSkinnedMeshSceneNode {
public:
    // The part number of the one entry that draws every buffer.
    static constexpr u32 WholeNode = 0xFFFFFFFFu;
    // The literal of an empty segment.
    static constexpr const char* NotUsed = "not used (-1)";

    using CColladaSkinnedMeshSceneNode::CColladaSkinnedMeshSceneNode;

    u32 getType() const override { return ESNT_COLLADA_MODULAR_MESH; }

    // Registers the node once for the automatic pass, without material,
    // for the whole node; false without a scene manager.
    bool registerWholeNode(u32 context);
    // The whole node draws every buffer; other parts as the mesh node.
    void render(u32 part) override;
    // Zero-filled override buffers, sized by each segment's material
    // groups over all its variants, drawn once and handed to the mesh.
    void prepareSegmentOverrides();

    // The scene node's attributes, then per segment an enumeration named by
    // its key: the variant names and "not used (-1)".
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    CSegmentedMesh* getSegmentedMesh() const;
};

}  // namespace tessel::collada
