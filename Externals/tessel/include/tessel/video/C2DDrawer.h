#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/rect.h"
#include "tessel/core/tessel_types.h"
#include "tessel/core/vector2d.h"
#include "tessel/video/SColor.h"

namespace tessel::video {

class CMaterial;
class ITexture;
class IVideoDriver;

// Draws screen-space images and rectangles with three built-in 2D
// materials: a plain one for rectangles, a textured one and one that takes
// the texture's alpha. The engine device owns one per driver; the driver's
// 2D entry points forward here. The materials are made on first use; between
// frames they hold no texture.
class C2DDrawer : public IReferenceCounted {
public:
    // Default effects the three materials are made of.
    static constexpr u32 PLAIN_EFFECT = 4;
    static constexpr u32 ALPHA_EFFECT = 10;
    static constexpr u32 TEXTURED_EFFECT = 7;

    // Keeps the driver alive and becomes the drawer its 2D entry points
    // reach.
    explicit C2DDrawer(IVideoDriver* driver);
    ~C2DDrawer() override;

    IVideoDriver* getVideoDriver() const { return m_driver.get(); }

    // The plain material without a texture; otherwise the alpha or the
    // textured material, holding `texture` from now on.
    boost::intrusive_ptr<CMaterial> getMaterial(ITexture* texture, bool useAlphaChannel);
    // getMaterial, made the driver's current material: a texture with an
    // attached alpha texture draws with base technique 1, anything else 0.
    boost::intrusive_ptr<CMaterial> setMaterial(ITexture* texture, bool useAlphaChannel);

    // `colors` are the four corners (upper left, lower left, lower right,
    // upper right); none means white.
    void draw2DImage(ITexture* texture, const core::recti& destination, const core::recti& source,
                     const core::recti* clip = nullptr, const SColor* colors = nullptr, bool useAlphaChannel = false);
    // At `position`, as large as `source`.
    void draw2DImage(ITexture* texture, const core::vector2di& position, const core::recti& source,
                     const core::recti* clip = nullptr, SColor color = SColor(0xFFFFFFFFu),
                     bool useAlphaChannel = false);
    // The whole texture at `position`, white, without its alpha.
    void draw2DImage(ITexture* texture, const core::vector2di& position);
    void draw2DRectangle(SColor color, const core::recti& rectangle, const core::recti* clip = nullptr);
    // The corner colours go in the order of draw2DImage's.
    void draw2DRectangle(const core::recti& rectangle, SColor upperLeft, SColor lowerLeft, SColor lowerRight,
                         SColor upperRight, const core::recti* clip = nullptr);

    // Draws the batch still pending in a scene and lets go of the textures
    // the materials hold.
    void onEndFrame();

    bool areMaterialsCreated() const { return m_created; }
    CMaterial* getPlainMaterial() const { return m_plainMaterial.get(); }
    CMaterial* getAlphaMaterial() const { return m_alphaMaterial.get(); }
    CMaterial* getTexturedMaterial() const { return m_texturedMaterial.get(); }

private:
    void createMaterials();

    boost::intrusive_ptr<IVideoDriver> m_driver;
    boost::intrusive_ptr<CMaterial> m_plainMaterial;
    boost::intrusive_ptr<CMaterial> m_alphaMaterial;
    u16 m_alphaTextureParameter = 0;
    boost::intrusive_ptr<CMaterial> m_texturedMaterial;
    u16 m_texturedTextureParameter = 0;
    bool m_created = false;
};

}  // namespace tessel::video
