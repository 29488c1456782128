/*
 * Draws the flattened shadow that a caster throws onto a plane from a point light. The constructor
 * settles which techniques the driver can run and builds the material; registration then queues
 * the node once or twice, depending on whether a second technique was chosen. On part 1, render
 * derives the world matrix from the current light and caster and stores it as the node's absolute
 * transformation. Part 2 draws with that stored matrix, so part 1 has to come first. Without a
 * material or a mesh nothing is drawn.
 */
#include "tessel/scene/CShadowProjectionSceneNode.h"

#include "tessel/collada/CColladaDatabase.h"
#include "tessel/os/Printer.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ESceneNodeRenderPass.h"
#include "tessel/video/CLight.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::scene {

namespace {

// The stencil value the stencil technique tests for: a pixel still holding
// it has not been shaded by this frame's shadows yet.
constexpr u8 kShadowStencilClear = 127;

}  // namespace

// The offset is taken off the plane's D, which moves the plane along its normal: with normal (0,
// 1, 0), planeD 0 and planeOffset 0.1 it becomes y = 0.1, so the shadow does not lie exactly in
// the surface y = 0.
CShadowProjectionSceneNode::CShadowProjectionSceneNode(video::IVideoDriver* driver, IMesh* mesh, ISceneNode* caster,
                                                       video::CLight* light, u32 techniqueChoice, f32 planeNormalX,
                                                       f32 planeNormalY, f32 planeNormalZ, f32 planeD,
                                                       video::SColor shadowColor, f32 planeOffset, s32 id,
                                                       const core::vector3df& position,
                                                       const core::quaternion& rotation, const core::vector3df& scale)
    : CMeshSceneNode(mesh, id, position, rotation, scale),
      m_caster(caster),
      m_shadowColor(shadowColor),
      m_light(light),
      m_plane(planeNormalX, planeNormalY, planeNormalZ, planeD - planeOffset),
      m_techniqueChoice(techniqueChoice)
{
    chooseTechniques(driver);
    createMaterial(driver);
}

CShadowProjectionSceneNode::~CShadowProjectionSceneNode() = default;

void CShadowProjectionSceneNode::chooseTechniques(video::IVideoDriver* driver)
{
    // The two passes work on every driver; the other techniques fall back
    // to them.
    m_firstTechnique = ET_TWO_PASS_DEPTH;
    m_secondTechnique = ET_TWO_PASS_SHADE;
    switch (m_techniqueChoice) {
    case ETC_STENCIL:
        if (driver != nullptr && driver->queryFeature(video::EVDF_STENCIL_BUFFER)) {
            m_firstTechnique = ET_STENCIL;
            // ET_NONE in the second slot marks a single-pass technique and stops
            // onRegisterSceneNode from queueing part 2.
            m_secondTechnique = ET_NONE;
            driver->setClearStencil(kShadowStencilClear);
            return;
        }
        os::Printer::log(
            "Can't use stencil technique in CShadowProjectionSceneNode as the driver does not support "
            "stencil buffer",
            ELL_ERROR);
        return;
    case ETC_FRAMEBUFFER_ALPHA:
        if (driver != nullptr && driver->queryFeature(video::EVDF_BLENDING_SEPARATE)) {
            m_firstTechnique = ET_FRAMEBUFFER_ALPHA;
            m_secondTechnique = ET_NONE;
            return;
        }
        os::Printer::log(
            "Can't use FramebufferAlpha technique in CShadowProjectionSceneNode as the driver does not "
            "support separate blending",
            ELL_ERROR);
        return;
    case ETC_TWO_PASS:
        return;
    default:
        // Left unset, both technique bytes would pick whatever was in
        // memory at draw time.
        os::Printer::logf(ELL_ERROR, "Unknown technique %u in CShadowProjectionSceneNode, using the two-pass technique",
                          m_techniqueChoice);
        return;
    }
}

// Leaves m_material null when the effect or the material can't be made, and render then draws
// nothing. The colour is written to the material only here, so a later change of m_shadowColor
// would not reach it.
void CShadowProjectionSceneNode::createMaterial(video::IVideoDriver* driver)
{
    const collada::CColladaDatabase database(kEffectFile);
    const boost::intrusive_ptr<video::CMaterialRenderer> renderer =
        database.constructEffect(driver, "ShadowProjection", nullptr);
    if (!renderer) {
        return;
    }
    m_material = video::CMaterial::allocate(renderer.get());
    if (!m_material) {
        return;
    }
    const u16 colorId = renderer->getParameterID("shadowcolor");
    if (colorId != video::CMaterialRenderer::INVALID_ID) {
        m_material->setParameterColor(colorId, 0, m_shadowColor);
    }
}

bool CShadowProjectionSceneNode::onRegisterSceneNode(u32 context)
{
    CSceneManager* manager = getSceneManager();
    if (manager == nullptr) {
        return true;
    }
    manager->registerNodeForRendering(this, context, m_material.get(), 1, ESNRP_SHADOW);
    if (m_secondTechnique != ET_NONE) {
        manager->registerNodeForRendering(this, context, m_material.get(), 2, ESNRP_SHADOW);
    }
    return true;
}

void CShadowProjectionSceneNode::render(u32 part)
{
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager != nullptr ? manager->getCurrentDriver() : nullptr;
    if (driver == nullptr || (part != 1 && part != 2)) {
        return;
    }
    // Worked out again on each draw of part 1, so the shadow follows a moving light or caster. The
    // caster's matrix is the right-hand factor: the mesh is placed in the world first and
    // flattened second.
    if (part == 1 && m_light && m_caster) {
        const core::matrix4 shadow = makePlanarShadowMatrix(m_light->getTransformation().getTranslation(), m_plane);
        setAbsoluteTransformation(shadow * m_caster->getAbsoluteTransformation());
    }
    driver->setTransform(video::ETS_WORLD, getAbsoluteTransformation());

    const u8 technique = part == 1 ? m_firstTechnique : m_secondTechnique;
    IMesh* mesh = getMesh().get();
    if (technique == ET_NONE || !m_material || mesh == nullptr) {
        return;
    }
    // Both parts share one material, so the technique has to be selected before each draw;
    // otherwise part 2 would run with the choice of part 1.
    m_material->setBaseTechnique(technique);
    // The first of the two passes only lays depth for the second.
    const bool depthOnly = technique == ET_TWO_PASS_DEPTH;
    if (depthOnly) {
        driver->setColorMask(false, false, false, false);
    }
    driver->setMaterial(m_material);
    for (u32 i = 0; i < mesh->getMeshBufferCount(); ++i) {
        boost::intrusive_ptr<CMeshBuffer> buffer(mesh->getMeshBuffer(i));
        if (buffer) {
            driver->drawMeshBuffer(buffer);
        }
    }
    // The colour mask is driver state; left off, it would keep the second pass and later draws
    // from writing colour.
    if (depthOnly) {
        driver->setColorMask(true, true, true, true);
    }
}

const core::aabbox3df& CShadowProjectionSceneNode::getBoundingBox() const
{
    return m_caster ? m_caster->getBoundingBox() : CMeshSceneNode::getBoundingBox();
}

const core::aabbox3df& CShadowProjectionSceneNode::getTransformedBoundingBox() const
{
    return m_caster ? m_caster->getTransformedBoundingBox() : CMeshSceneNode::getTransformedBoundingBox();
}

// Builds d * I - L * P^T, with L the light as a point of w = 1 and P the plane. A point p maps to
// d * p - L * (P . p). With the light at (0, 10, 0) and the plane y = 0, d is 10; the point (1, 5,
// 0) gives (10, 0, 0) with w = 5, so its shadow falls at (2, 0, 0).
core::matrix4 CShadowProjectionSceneNode::makePlanarShadowMatrix(const core::vector3df& light,
                                                                 const core::plane3df& plane)
{
    core::vector3df n = plane.Normal;
    n.normalize();
    const f32 lightW[4] = {light.X, light.Y, light.Z, 1.0f};
    const f32 planeP[4] = {n.X, n.Y, n.Z, plane.D};
    // The light's signed distance from the plane.
    const f32 d = n.dotProduct(light) + plane.D;
    core::matrix4 m(core::EMC_NOTHING);
    for (u32 column = 0; column < 4; ++column) {
        for (u32 row = 0; row < 4; ++row) {
            // For a point already in the plane P . p is 0, so only the d term is left and the
            // point stays where it is.
            m[column * 4 + row] = (row == column ? d : 0.0f) - lightW[row] * planeP[column];
        }
    }
    return m;
}

}  // namespace tessel::scene
