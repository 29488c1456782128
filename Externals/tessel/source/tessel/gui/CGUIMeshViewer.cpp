/*
 * Shows a mesh inside a one-pixel sunken frame as part of the GUI. The mesh and the material are
 * set independently and are only read when draw() runs. draw() paints the frame through the skin,
 * then narrows the render target's viewport to getViewPort(), draws the mesh buffers and puts the
 * old viewport back.
 */
#include "tessel/gui/CGUIMeshViewer.h"

#include "tessel/core/matrix4.h"
#include "tessel/gui/IGUIEnvironment.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/scene/IMesh.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::gui {

CGUIMeshViewer::CGUIMeshViewer(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
    : IGUIMeshViewer(environment, parent, id, rectangle)
{
}

CGUIMeshViewer::~CGUIMeshViewer() = default;

// The viewer shares ownership of the mesh; a null mesh leaves just the frame to be drawn.
void CGUIMeshViewer::setMesh(const boost::intrusive_ptr<scene::IMesh>& mesh)
{
    m_Mesh = mesh;
}

boost::intrusive_ptr<scene::IMesh> CGUIMeshViewer::getMesh() const
{
    return m_Mesh;
}

void CGUIMeshViewer::setMaterial(const boost::intrusive_ptr<video::CMaterial>& material)
{
    m_Material = material;
}

boost::intrusive_ptr<video::CMaterial> CGUIMeshViewer::getMaterial() const
{
    return m_Material;
}

// Leaves out the one-pixel frame on each side, then cuts the rest to the visible part. An element
// from 100 to 200 gives 101 to 199 before clipping.
core::recti CGUIMeshViewer::getViewPort() const
{
    const core::recti& r = m_AbsoluteRect;
    core::recti viewPort(r.UpperLeftCorner.X + 1, r.UpperLeftCorner.Y + 1, r.LowerRightCorner.X - 1,
                         r.LowerRightCorner.Y - 1);
    viewPort.clipAgainst(m_ClipRect);
    return viewPort;
}

void CGUIMeshViewer::draw()
{
    if (!isVisible()) {
        return;
    }
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    video::IVideoDriver* driver = m_Environment != nullptr ? m_Environment->getVideoDriver() : nullptr;
    if (skin != nullptr && driver != nullptr) {
        const core::recti& r = m_AbsoluteRect;
        const s32 x1 = r.UpperLeftCorner.X;
        const s32 y1 = r.UpperLeftCorner.Y;
        const s32 x2 = r.LowerRightCorner.X;
        const s32 y2 = r.LowerRightCorner.Y;
        const video::SColor shadow = skin->getColor(IGUISkin::kShadowColor);
        const video::SColor highlight = skin->getColor(IGUISkin::kHighlightColor);
        skin->draw2DRectangle(this, shadow, core::recti(x1, y1, x2, y1 + 1), &m_ClipRect);
        skin->draw2DRectangle(this, shadow, core::recti(x1, y1, x1 + 1, y2), &m_ClipRect);
        // Drawn after the shadow lines, so the two corners where they meet take the highlight
        // colour.
        skin->draw2DRectangle(this, highlight, core::recti(x2 - 1, y1, x2, y2), &m_ClipRect);
        skin->draw2DRectangle(this, highlight, core::recti(x1, y2 - 1, x2, y2), &m_ClipRect);

        video::IRenderTarget* target = driver->getCurrentRenderTarget();
        if (m_Mesh && target != nullptr) {
            // The viewport belongs to the render target and is shared with the other elements, so
            // it must be restored after the mesh.
            const core::recti saved = target->getViewport();
            target->setViewport(getViewPort());
            // An identity world matrix keeps the mesh at its own coordinates and drops any
            // transform left by earlier drawing.
            driver->setTransform(video::ETS_WORLD, core::matrix4());
            // One material serves all the mesh buffers.
            driver->setMaterial(m_Material, nullptr);
            const u32 count = m_Mesh->getMeshBufferCount();
            for (u32 i = 0; i < count; ++i) {
                driver->drawMeshBuffer(m_Mesh->getMeshBuffer(i));
            }
            target->setViewport(saved);
        }
    }
    // Children are drawn even when there is no skin or driver for the frame and the mesh.
    IGUIElement::draw();
}

}  // namespace tessel::gui
