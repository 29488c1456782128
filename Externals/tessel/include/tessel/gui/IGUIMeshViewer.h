#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/IGUIElement.h"

namespace tessel::scene {
class IMesh;
}
namespace tessel::video {
class CMaterial;
}

namespace tessel::gui {

// An element showing a mesh with one material in its own rectangle.
class IGUIMeshViewer : public IGUIElement {
public:
    IGUIMeshViewer(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
        : IGUIElement(EGUIET_MESH_VIEWER, environment, parent, id, rectangle)
    {
    }

    virtual void setMesh(const boost::intrusive_ptr<scene::IMesh>& mesh) = 0;
    // Null when none.
    virtual boost::intrusive_ptr<scene::IMesh> getMesh() const = 0;
    virtual void setMaterial(const boost::intrusive_ptr<video::CMaterial>& material) = 0;
    virtual boost::intrusive_ptr<video::CMaterial> getMaterial() const = 0;
};

}  // namespace tessel::gui
