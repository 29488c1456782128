/*
 * Draws 2D images and rectangles through a video driver, using three shared materials: plain,
 * textured and textured with alpha. Every draw call first goes through setMaterial, which chooses
 * a material, binds the texture and hands the material to the driver, and then passes the quad to
 * draw2DImageImpl. The materials are created on first use, so constructing a drawer only registers
 * it with the driver. onEndFrame flushes pending drawing and then drops the textures the materials
 * still hold.
 */
#include "tessel/video/C2DDrawer.h"

#include <cstdlib>

#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::video {

namespace {

constexpr SColor kDrawerWhite(0xFFFFFFFFu);

// The first parameter that samples the material's texture.
u16 findDrawerTextureParameter(const CMaterial* material)
{
    // Zero is only a placeholder for a missing material; the code that uses the parameter checks
    // the material for null first.
    if (material == nullptr) {
        return 0;
    }
    return material->getMaterialRenderer()->getParameterIDBySemantic(ESPS_TEXTURE, 0, false);
}

// Lets go of the texture a 2D material holds and goes back to its base
// technique.
void clearDrawerTexture(CMaterial* material, u16 parameter)
{
    if (material != nullptr) {
        material->setParameterTexture(parameter, 0, nullptr);
        material->setBaseTechnique(0);
    }
}

}  // namespace

C2DDrawer::C2DDrawer(IVideoDriver* driver) : m_driver(driver)
{
    if (driver != nullptr) {
        driver->set2DDrawer(this);
    }
}

C2DDrawer::~C2DDrawer()
{
    // Another drawer may have been registered since, and that one must stay in place.
    if (m_driver && m_driver->get2DDrawer() == this) {
        m_driver->set2DDrawer(nullptr);
    }
    // The materials are released before the driver they were created with.
    m_texturedMaterial = nullptr;
    m_alphaMaterial = nullptr;
    m_plainMaterial = nullptr;
    m_driver = nullptr;
}

void C2DDrawer::createMaterials()
{
    CMaterialRendererManager* manager = m_driver->getMaterialRendererManager();
    m_plainMaterial = manager->createDefaultMaterial(m_driver.get(), PLAIN_EFFECT, nullptr, nullptr);
    m_alphaMaterial = manager->createDefaultMaterial(m_driver.get(), ALPHA_EFFECT, nullptr, nullptr);
    m_alphaTextureParameter = findDrawerTextureParameter(m_alphaMaterial.get());
    m_texturedMaterial = manager->createDefaultMaterial(m_driver.get(), TEXTURED_EFFECT, nullptr, nullptr);
    m_texturedTextureParameter = findDrawerTextureParameter(m_texturedMaterial.get());
    // Set even if a material came back null, so creation is not tried again on each draw. The code
    // using the materials therefore has to cope with null.
    m_created = true;
}

// Without a texture the plain material is returned and useAlphaChannel is ignored. The textured
// materials are shared between calls, so each call replaces the texture bound by the one before,
// and a returned material does not keep its own.
boost::intrusive_ptr<CMaterial> C2DDrawer::getMaterial(ITexture* texture, bool useAlphaChannel)
{
    if (!m_created) {
        createMaterials();
    }
    if (texture == nullptr) {
        return m_plainMaterial;
    }
    CMaterial* material = useAlphaChannel ? m_alphaMaterial.get() : m_texturedMaterial.get();
    if (material != nullptr) {
        material->setParameterTexture(useAlphaChannel ? m_alphaTextureParameter : m_texturedTextureParameter, 0,
                                      texture);
    }
    return material;
}

boost::intrusive_ptr<CMaterial> C2DDrawer::setMaterial(ITexture* texture, bool useAlphaChannel)
{
    boost::intrusive_ptr<CMaterial> material = getMaterial(texture, useAlphaChannel);
    if (material) {
        // Technique 1 is for textures that carry their alpha in a separate texture. Technique 0 is
        // set explicitly in the other case because the shared material may still be on 1 from the
        // previous image.
        const bool splitAlpha = texture != nullptr && texture->getAlphaTexture();
        material->setBaseTechnique(splitAlpha ? 1 : 0);
    }
    m_driver->setMaterial(material, nullptr);
    return material;
}

void C2DDrawer::draw2DImage(ITexture* texture, const core::recti& destination, const core::recti& source,
                            const core::recti* clip, const SColor* colors, bool useAlphaChannel)
{
    setMaterial(texture, useAlphaChannel);
    // White for the four corners stands in when the caller gives no colours.
    const SColor white[4] = {kDrawerWhite, kDrawerWhite, kDrawerWhite, kDrawerWhite};
    m_driver->draw2DImageImpl(destination, source, colors != nullptr ? colors : white, clip);
}

void C2DDrawer::draw2DImage(ITexture* texture, const core::vector2di& position, const core::recti& source,
                            const core::recti* clip, SColor color, bool useAlphaChannel)
{
    // A mirrored source has its corners swapped, and the absolute values keep the destination size
    // positive. At position (10, 20), a source from (64, 0) to (32, 16) fills (10, 20) to (42,
    // 36), while the source rectangle itself is passed on with its swapped corners.
    const core::vector2di size(std::abs(source.LowerRightCorner.X - source.UpperLeftCorner.X),
                               std::abs(source.LowerRightCorner.Y - source.UpperLeftCorner.Y));
    const SColor colors[4] = {color, color, color, color};
    draw2DImage(texture, core::recti(position, position + size), source, clip, colors, useAlphaChannel);
}

void C2DDrawer::draw2DImage(ITexture* texture, const core::vector2di& position)
{
    // A null texture gives an empty rectangle, and the draw still goes through, with the plain
    // material.
    const core::dimension2di size = texture != nullptr ? texture->getSize() : core::dimension2di(0, 0);
    draw2DImage(texture, position, core::recti(0, 0, size.Width, size.Height), nullptr, kDrawerWhite, false);
}

void C2DDrawer::draw2DRectangle(SColor color, const core::recti& rectangle, const core::recti* clip)
{
    draw2DRectangle(rectangle, color, color, color, color, clip);
}

void C2DDrawer::draw2DRectangle(const core::recti& rectangle, SColor upperLeft, SColor lowerLeft, SColor lowerRight,
                                SColor upperRight, const core::recti* clip)
{
    setMaterial(nullptr, false);
    // The corners run from the upper left down and around to the upper right, the order in which
    // colours are passed to draw2DImageImpl. The source rectangle is empty because the plain
    // material has no texture bound here.
    const SColor colors[4] = {upperLeft, lowerLeft, lowerRight, upperRight};
    m_driver->draw2DImageImpl(rectangle, core::recti(0, 0, 0, 0), colors, clip);
}

void C2DDrawer::onEndFrame()
{
    if (m_driver->isInScene()) {
        // Pending batches may still draw with these materials, so they have to go out before the
        // textures are taken away below.
        m_driver->flush(EFF_DRAW_PENDING_BATCH);
    }
    // Without this the materials would hold on to the last textures drawn until another image
    // replaced them. Both calls do nothing if no materials were created yet.
    clearDrawerTexture(m_alphaMaterial.get(), m_alphaTextureParameter);
    clearDrawerTexture(m_texturedMaterial.get(), m_texturedTextureParameter);
}

}  // namespace tessel::video
