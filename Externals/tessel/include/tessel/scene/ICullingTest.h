#pragma once

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"

namespace tessel::scene {

class CSceneManager;
class ISceneNode;

// Walks a scene manager's node tree from given start nodes, tests nodes
// against the manager's active camera, registers those that pass and counts
// what it did. The counters change only in the two registration calls and
// keep the last call's counts until the next one.
class ICullingTest : public IReferenceCounted {
public:
    // A query no caller of this engine asks; every culling test answers
    // false.
    virtual bool isCulled(CSceneManager& /*manager*/, ISceneNode& /*node*/) const { return false; }

    // registerSubtree for each start node in order; the counters are the
    // sums (all 0 for an empty list). Answers the culled sum.
    virtual u32 registerNodeList(CSceneManager& manager, ISceneNode* const* starts, u32 count) = 0;
    // Registers every node below `start` (the manager's root when null)
    // that passes against the active camera; the counters are this call's.
    virtual void registerSubtree(CSceneManager& manager, ISceneNode* start) = 0;

    // A node's children (parent, child) or animators (null, node) changed.
    virtual void onNodeChanged(ISceneNode* /*parent*/, ISceneNode* /*node*/) {}
    virtual void onNodeVisibilityChanged(ISceneNode* /*node*/) {}
    virtual void onActiveCameraChanged(CSceneManager& /*manager*/) {}
    // A subtree moved to `manager`, whose culling tests hear it.
    virtual void onNodeSceneManagerChanged(CSceneManager* /*manager*/, ISceneNode* /*node*/) {}

    // Nodes visited, tested against the camera, and tested but not
    // registered by the last registration call.
    virtual u32 getTraversedNodeCount() const { return m_traversedNodeCount; }
    virtual u32 getCullingTestCount() const { return m_cullingTestCount; }
    virtual u32 getCulledNodeCount() const { return m_culledNodeCount; }

    // Like isCulled, asked by nobody; every culling test answers 0.
    virtual u32 getTestFlags() const { return 0; }

protected:
    void setCounts(u32 traversed, u32 tested, u32 culled)
    {
        m_traversedNodeCount = traversed;
        m_cullingTestCount = tested;
        m_culledNodeCount = culled;
    }

private:
    u32 m_traversedNodeCount = 0;
    u32 m_cullingTestCount = 0;
    u32 m_culledNodeCount = 0;
};

}  // namespace tessel::scene
