#pragma once

#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/scene/ISceneNode.h"

namespace tessel::collada {

inline constexpr u32 ESNT_COLLADA_NODE = scene::makeSceneNodeType('d', 'a', 'e', 'n');

// A node of a scene built from a Collada resource file. It keeps its own
// copy of the database it was made from (so the file stays loaded while the
// node lives) and the address of its node record in that file, or null for
// a node that no record describes (the scene's root). Name, transform,
// visibility, ids and extra data come from the record.
class CColladaSceneNode : public scene::ISceneNode {
public:
    CColladaSceneNode(const CColladaDatabase& database, const u8* record);
    // Unregisters the node's animators from the engine debugger.
    ~CColladaSceneNode() override;

    const CColladaDatabase& getDatabase() const { return m_Database; }
    const u8* getRecord() const { return m_Record; }

    const core::aabbox3df& getBoundingBox() const override { return m_Box; }
    u32 getType() const override { return ESNT_COLLADA_NODE; }
    // The record's id, by which the scene's searches find the node; "" for a
    // node without a record.
    const char* getUID() const override;
    // The record's scope id; "" without one.
    const char* getScopeID() const override;
    // The record's extra block (its first word is its kind); null without.
    const u8* getExtraBlock() const;
    u32 getExtraBlockKind() const;

    // Position, rotation and scale as the record gives them again; with
    // `recursive` the children too (the caller holds the scene-graph lock).
    virtual void resetTransformation(bool recursive);
    // The union of the boxes of the Collada node and mesh children, each in
    // this node's space (node children first bring their own box up to date).
    virtual void updateBoundingBox();

    // Called once the tree this node heads is complete; nothing here.
    virtual void onSceneConstructed() {}

protected:
    core::aabbox3df m_Box{0, 0, 0, 0, 0, 0};

private:
    CColladaDatabase m_Database;
    const u8* m_Record;
};

}  // namespace tessel::collada
