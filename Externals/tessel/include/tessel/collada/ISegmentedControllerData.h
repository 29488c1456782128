#pragma once

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/ILODSelector.h"

namespace tessel::collada {

// The object a scene keeps under the id of a shared segmented controller:
// it tells its segment count (which, when it serves a level-of-detail node,
// is that node's level count) and makes variants of itself that show only
// the segments of a mask. Variants are named and kept in the scene's root.
class ISegmentedControllerData : public scene::ILODSelector {
public:
    s32 getSegmentCount() const { return getLevelCount(); }
    virtual boost::intrusive_ptr<ISegmentedControllerData> makeVariant(u32 mask, s32 parameter) = 0;
    void setName(const std::string& name) { m_Name = name; }
    const std::string& getName() const { return m_Name; }

private:
    std::string m_Name;
};

}  // namespace tessel::collada
