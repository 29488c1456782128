#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/ISceneNode.h"
#include "zkf/core/Thread.h"

namespace tessel::scene {

// A child added from another thread, made later on the thread that runs the
// scene-edit queue. Both nodes stay alive until it has run.
class CDeferredAddChild final : public zkf::Runnable {
public:
    CDeferredAddChild(ISceneNode* node, ISceneNode* child) : m_node(node), m_child(child) {}
    void Run() override { m_node->addChildForced(m_child.get()); }

private:
    boost::intrusive_ptr<ISceneNode> m_node;
    boost::intrusive_ptr<ISceneNode> m_child;
};

}  // namespace tessel::scene
