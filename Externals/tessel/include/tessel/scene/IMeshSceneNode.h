#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/IMesh.h"
#include "tessel/scene/ISceneNode.h"

namespace tessel::scene {

// The base of the nodes that show one mesh (the engine's 'mesh' node and
// the Collada mesh nodes). Flag 0x4000 has such a node register its buffers
// a second time, in the pass only drawShadowReceivers draws.
class IMeshSceneNode : public ISceneNode {
public:
    using ISceneNode::ISceneNode;

    const core::aabbox3df& getBoundingBox() const override = 0;
    boost::intrusive_ptr<ISceneNode> clone() override = 0;

    void setIsShadowReceiver(bool on) override { setFlagBits(ESNF_SHADOW_RECEIVER, on); }
    bool isShadowReceiver() const override { return (getFlags() & ESNF_SHADOW_RECEIVER) != 0; }
    // The same flag by what it does to registration.
    void setSecondaryPassEnabled(bool on) { setIsShadowReceiver(on); }
    bool isSecondaryPassEnabled() const { return isShadowReceiver(); }

    virtual void setMesh(IMesh* mesh) = 0;
    virtual boost::intrusive_ptr<IMesh> getMesh() const = 0;
};

}  // namespace tessel::scene
