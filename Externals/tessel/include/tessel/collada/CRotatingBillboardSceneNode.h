#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/CMaterial.h"

namespace tessel::video {
class IVideoDriver;
}

namespace tessel::collada {

class CRootSceneNode;

inline constexpr u32 ESNT_COLLADA_ROTATING_BILLBOARD = scene::makeSceneNodeType('c', 'r', 'n', 's');

// The node of a controller scene node record: a quad that faces the camera
// and turns about the viewing direction. It keeps a copy of its database
// and its record; drawing comes with the Collada mesh classes. The scene's
// root is not held: it owns the tree this node is part of.
class CRotatingBillboardSceneNode : public scene::ISceneNode {
public:
    CRotatingBillboardSceneNode(const CColladaDatabase& database, video::IVideoDriver* driver, const u8* record,
                                CRootSceneNode* root);

    const CColladaDatabase& getDatabase() const { return m_Database; }
    const u8* getRecord() const { return m_Record; }
    CRootSceneNode* getRoot() const { return m_Root; }

    u32 getType() const override { return ESNT_COLLADA_ROTATING_BILLBOARD; }
    // The record's id; "" without one.
    const char* getUID() const override;
    const core::aabbox3df& getBoundingBox() const override { return m_Box; }

    void setMaterial(video::CMaterial* material) { m_Material = material; }
    // The material of a material record of the node's file: the root's
    // cached one when the node belongs to a scene, else a new one.
    void setMaterial(const u8* material, video::IVideoDriver* driver);
    video::CMaterial* getMaterial(u32 index) const override { return index == 0 ? m_Material.get() : nullptr; }
    u32 getMaterialCount() const override { return 1; }

private:
    CColladaDatabase m_Database;
    const u8* m_Record;
    CRootSceneNode* m_Root;
    boost::intrusive_ptr<video::CMaterial> m_Material;
    core::aabbox3df m_Box{0, 0, 0, 0, 0, 0};
};

}  // namespace tessel::collada
