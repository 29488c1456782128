#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/ISceneNode.h"
#include "zkf/core/Thread.h"

namespace tessel::scene {

// A node detached from another thread, later, on the thread that runs the
// scene-edit queue. The node stays alive until it has run.
class CDeferredRemove final : public zkf::Runnable {
public:
    explicit CDeferredRemove(ISceneNode* node) : m_node(node) {}
    void Run() override { m_node->removeForced(); }

private:
    boost::intrusive_ptr<ISceneNode> m_node;
};

}  // namespace tessel::scene
