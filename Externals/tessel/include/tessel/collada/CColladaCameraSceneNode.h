#pragma once

#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/scene/CTargetCameraSceneNode.h"

namespace tessel::collada {

inline constexpr u32 ESNT_COLLADA_CAMERA = scene::makeSceneNodeType('d', 'a', 'e', 'c');
inline constexpr u32 ESNT_COLLADA_AIMED_CAMERA = scene::makeSceneNodeType('d', 'a', 'e', 'C');

// The camera of a Collada camera record (type 'daec'): a target camera set
// up from the record (up vector from the file's up axis, perspective or
// orthographic projection, aspect, near and far) whose UID is the record's
// id. A record may name a node of the scene to aim at; the scene's root
// resolves that reference once the tree is complete. That target is a node
// of the same tree (possibly an ancestor) and is not held: the tree owns it.
class CColladaCameraSceneNode : public scene::CTargetCameraSceneNode {
public:
    CColladaCameraSceneNode(const CColladaDatabase& database, const u8* camera);
    ~CColladaCameraSceneNode() override;

    const CColladaDatabase& getDatabase() const { return m_Database; }
    const u8* getRecord() const { return m_Record; }
    u32 getType() const override { return ESNT_COLLADA_CAMERA; }
    // The record's id; "" without one.
    const char* getUID() const override;

    // The record's target reference ('#' and a node's UID); "" for none.
    const char* getTargetReference() const;
    void setTargetNode(scene::ISceneNode* node) { m_TargetNode = node; }
    // The resolved reference, else a held target node.
    scene::ISceneNode* getTargetNode() const override
    {
        return m_TargetNode != nullptr ? m_TargetNode : scene::CTargetCameraSceneNode::getTargetNode();
    }

private:
    CColladaDatabase m_Database;
    const u8* m_Record;
    scene::ISceneNode* m_TargetNode = nullptr;
};

// The Collada camera the factory builds (type 'daeC'): its up vector and
// target follow its own absolute transformation, from the record's up
// vector and viewing direction, every time it registers.
class CColladaAimedCameraSceneNode : public CColladaCameraSceneNode {
public:
    using CColladaCameraSceneNode::CColladaCameraSceneNode;

    u32 getType() const override { return ESNT_COLLADA_AIMED_CAMERA; }
    bool onRegisterSceneNode(u32 context) override;
};

}  // namespace tessel::collada
