#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"

namespace tessel::io {
class IAttributes;
}

namespace tessel::scene {

class ISceneNode;

// The application's part of a scene file: it stores its own data beside
// each node and hears of each node a loaded file made.
class ISceneUserDataSerializer : public virtual IReferenceCounted {
public:
    // A node element and all of its content (its subtree included) were
    // read: children are reported before their parents, the root last.
    virtual void onCreateNode(ISceneNode* node) = 0;
    // One attribute block of the node's application data.
    virtual void onReadUserData(ISceneNode* node, io::IAttributes* userData) = 0;
    // The application data to store with `node`; null stores none.
    virtual boost::intrusive_ptr<io::IAttributes> createUserData(ISceneNode* node) = 0;
};

}  // namespace tessel::scene
