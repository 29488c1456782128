#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"

namespace tessel::scene {

class ISceneNode;

// Makes scene nodes by type name. A scene manager asks its factories from
// the last added to the first.
class ISceneNodeFactory : public virtual IReferenceCounted {
public:
    // A new node of that type attached under `parent` (the manager's root
    // when null), or null for a type the factory does not know.
    virtual boost::intrusive_ptr<ISceneNode> addSceneNode(const char* typeName, ISceneNode* parent) = 0;
    // The type name of a type code, or null.
    virtual const char* getTypeName(u32 type) const = 0;
};

}  // namespace tessel::scene
