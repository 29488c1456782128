#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"

namespace tessel::scene {

class ISceneNode;

// Makes scene nodes by type name or four-character type code. A scene
// manager asks its factories from the last added to the first.
class ISceneNodeFactory : public virtual IReferenceCounted {
public:
    // A new node of that type attached under `parent` (left without a
    // parent when null), or null for a type the factory does not build.
    virtual boost::intrusive_ptr<ISceneNode> addSceneNode(const char* typeName, ISceneNode* parent) = 0;
    virtual boost::intrusive_ptr<ISceneNode> addSceneNode(u32 typeCode, ISceneNode* parent) = 0;
    // The types the factory knows, in a fixed order.
    virtual u32 getTypeCount() const = 0;
    // The code at `index`, or 'unkn' past the end.
    virtual u32 getTypeCodeAt(u32 index) const = 0;
    // The name of a type code, or null.
    virtual const char* getTypeName(u32 typeCode) const = 0;
    // The name at `index`, or null past the end.
    virtual const char* getTypeNameAt(u32 index) const = 0;
};

}  // namespace tessel::scene
