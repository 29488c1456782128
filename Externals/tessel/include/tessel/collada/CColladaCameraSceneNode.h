#pragma once

#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/scene/CCameraSceneNode.h"

namespace tessel::collada {

inline constexpr u32 ESNT_COLLADA_CAMERA = scene::makeSceneNodeType('d', 'a', 'e', 'C');

// The camera of a Collada camera record (type 'daeC'), whose UID is the
// record's id. A record may name a node of the scene to aim at; the scene's
// root resolves that reference once the tree is complete. The target is a
// node of the same tree and is not held: the tree owns it.
class CColladaCameraSceneNode : public scene::CCameraSceneNode {
public:
    CColladaCameraSceneNode(const CColladaDatabase& database, const u8* camera);

    const CColladaDatabase& getDatabase() const { return m_Database; }
    const u8* getRecord() const { return m_Record; }
    u32 getType() const override { return ESNT_COLLADA_CAMERA; }
    // The record's id; "" without one.
    const char* getUID() const override;

    // The record's target reference ('#' and a node's UID); "" for none.
    const char* getTargetReference() const;
    void setTargetNode(scene::ISceneNode* node) { m_TargetNode = node; }
    scene::ISceneNode* getTargetNode() const { return m_TargetNode; }

private:
    CColladaDatabase m_Database;
    const u8* m_Record;
    scene::ISceneNode* m_TargetNode = nullptr;
};

}  // namespace tessel::collada
