#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/IGUIMeshViewer.h"

namespace tessel::gui {

// Draws its mesh into a viewport one pixel inside its rectangle, clipped
// like the element, within a thin sunken frame. The world transform becomes
// the identity; the projection and view are the caller's. It has no input of
// its own: every event goes to the parent.
class CGUIMeshViewer : public IGUIMeshViewer {
public:
    CGUIMeshViewer(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle);
    ~CGUIMeshViewer() override;

    void setMesh(const boost::intrusive_ptr<scene::IMesh>& mesh) override;
    boost::intrusive_ptr<scene::IMesh> getMesh() const override;
    void setMaterial(const boost::intrusive_ptr<video::CMaterial>& material) override;
    boost::intrusive_ptr<video::CMaterial> getMaterial() const override;

    // Without a skin only the children are drawn: the frame takes its
    // colours from the skin.
    void draw() override;

    // The viewport the mesh is drawn into: inside the frame, clipped, never
    // inverted.
    core::recti getViewPort() const;

private:
    boost::intrusive_ptr<video::CMaterial> m_Material;
    boost::intrusive_ptr<scene::IMesh> m_Mesh;
};

}  // namespace tessel::gui
