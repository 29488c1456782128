/*
 * Draws a box of six textured faces around the active camera as the backdrop of a scene. The
 * constructor gives each face its own material and puts the corners of all faces into one static
 * vertex buffer. For a perspective camera, render moves the box to the camera and draws one
 * triangle fan per textured face; for an orthogonal one it stretches the single face the camera
 * looks at over the render target. The face number ties this together: the materials, the vertex
 * table and getFaceSeenAlong use the same order.
 */
#include "tessel/scene/CSkyBoxSceneNode.h"

#include <cmath>
#include <cstring>

#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ESceneNodeRenderPass.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "tessel/scene/IRenderableVisitor.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CMaterialVertexAttributeMap.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/E_PRIMITIVE_TYPE.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SIndexStream.h"

namespace tessel::scene {

namespace {

// The default renderer the faces draw with: unlit, textured, at the far
// plane.
constexpr u32 kSkyBoxRenderer = 12;
constexpr u32 kSkyVertexCount = 24;
// Texture coordinate (two floats) then position (three floats).
constexpr u16 kSkyVertexStride = 20;

struct SSkyVertex {
    f32 u, v;
    f32 x, y, z;
};
// The table is copied byte for byte into the vertex buffer and read with kSkyVertexStride, so the
// struct must have no padding: five floats of 4 bytes make 20.
static_assert(sizeof(SSkyVertex) == kSkyVertexStride);

// Four corners per face in fan order, with the faces ordered as in the constructor's faceTextures:
// front, right, back, left, top, bottom. Reordering only one of the two would put textures on the
// wrong sides.
constexpr SSkyVertex kSkyVertices[kSkyVertexCount] = {
    // z = -10
    {1, 1, -10, -10, -10},
    {0, 1, 10, -10, -10},
    {0, 0, 10, 10, -10},
    {1, 0, -10, 10, -10},
    // x = 10
    {1, 1, 10, -10, -10},
    {0, 1, 10, -10, 10},
    {0, 0, 10, 10, 10},
    {1, 0, 10, 10, -10},
    // z = 10
    {1, 1, 10, -10, 10},
    {0, 1, -10, -10, 10},
    {0, 0, -10, 10, 10},
    {1, 0, 10, 10, 10},
    // x = -10
    {1, 1, -10, -10, 10},
    {0, 1, -10, -10, -10},
    {0, 0, -10, 10, -10},
    {1, 0, -10, 10, 10},
    // y = 10
    {1, 1, 10, 10, -10},
    {0, 1, 10, 10, 10},
    {0, 0, -10, 10, 10},
    {1, 0, -10, 10, -10},
    // y = -10
    {0, 0, 10, -10, 10},
    {1, 0, 10, -10, -10},
    {1, 1, -10, -10, -10},
    {0, 1, -10, -10, 10},
};

}  // namespace

CSkyBoxSceneNode::CSkyBoxSceneNode(video::IVideoDriver* driver, video::ITexture* top, video::ITexture* bottom,
                                   video::ITexture* right, video::ITexture* left, video::ITexture* front,
                                   video::ITexture* back, s32 id)
    : ISceneNode(id), m_driver(driver)
{
    if (driver == nullptr || driver->getMaterialRendererManager() == nullptr) {
        return;
    }
    boost::intrusive_ptr<video::CMaterialRenderer> renderer =
        driver->getMaterialRendererManager()->getDefaultRenderer(driver, kSkyBoxRenderer, nullptr);
    if (!renderer) {
        return;
    }
    m_textureParameter = renderer->getParameterIDBySemantic(video::ESPS_TEXTURE);
    const u16 colorParameter = renderer->getParameterIDBySemantic(video::ESPS_DIFFUSE_COLOR);
    video::ITexture* const faceTextures[kFaceCount] = {front, right, back, left, top, bottom};
    for (u32 face = 0; face < kFaceCount; ++face) {
        // A face without a texture gets a material too; render recognises it by the null from
        // getFaceTexture.
        m_materials[face] = new video::CMaterial(renderer.get());
        video::ITexture* texture = faceTextures[face];
        if (texture == nullptr) {
            continue;
        }
        // Clamping keeps filtering at a face's edge from blending in texels of the opposite edge,
        // which would show as seams. It is set on the texture itself, so it also holds wherever
        // else that texture is used.
        texture->setWrapAll(video::ETW_CLAMP_TO_EDGE);
        m_materials[face]->setParameterTexture(m_textureParameter, 0, texture);
        if (colorParameter != video::CMaterialRenderer::INVALID_ID) {
            m_materials[face]->setParameter(colorParameter, 0, video::SColorf(1, 1, 1, 1));
        }
    }

    const u32 mask = (1u << video::EVA_POSITION) | (1u << video::EVA_TEXCOORD0);
    if (!video::createVertexStreams(m_streams, 1, mask)) {
        return;
    }
    // The buffer takes over this heap copy once it is created. If creation fails the copy is still
    // owned here, so it is freed below, and m_streams is dropped so that render skips the box.
    u8* data = new u8[sizeof kSkyVertices];
    std::memcpy(data, kSkyVertices, sizeof kSkyVertices);
    boost::intrusive_ptr<video::IBuffer> vertices =
        driver->createBuffer(video::SBufferDesc(video::EBT_VERTEX, video::EBU_STATIC, sizeof kSkyVertices, data, true));
    if (!vertices) {
        delete[] data;
        m_streams = nullptr;
        return;
    }
    // Entries are sorted by attribute: positions, then texture coordinates.
    m_streams->setStream(0, video::SVertexStream(vertices, 8, video::ECT_FLOAT, 3, kSkyVertexStride), false);
    m_streams->setStream(1, video::SVertexStream(vertices, 0, video::ECT_FLOAT, 2, kSkyVertexStride), false);
    m_streams->setVertexCount(kSkyVertexCount);
    m_streams->updateFlags(false);
    vertices->bind(0, 0);
    // One map serves all six faces, because their materials come from the same renderer.
    m_attributeMap = video::CMaterialVertexAttributeMap::allocate(renderer.get(), m_streams.get());
}

CSkyBoxSceneNode::~CSkyBoxSceneNode() = default;

bool CSkyBoxSceneNode::onRegisterSceneNode(u32 context)
{
    if (CSceneManager* manager = getSceneManager()) {
        // No material is passed, since render sets a different one for each face.
        manager->registerNodeForRendering(this, context, nullptr, 0, ESNRP_SKY_BOX);
    }
    return true;
}

void CSkyBoxSceneNode::accept(IRenderableVisitor& visitor)
{
    visitor.visit(*this, 0);
}

video::CMaterial* CSkyBoxSceneNode::getMaterial(u32 index) const
{
    return index < kFaceCount ? m_materials[index].get() : nullptr;
}

video::ITexture* CSkyBoxSceneNode::getFaceTexture(u32 face) const
{
    if (face >= kFaceCount || !m_materials[face] || m_textureParameter == video::CMaterialRenderer::INVALID_ID) {
        return nullptr;
    }
    video::ITexture* texture = nullptr;
    return m_materials[face]->getParameter(m_textureParameter, 0, texture) ? texture : nullptr;
}

// Picks the face by the largest component of the look direction, whose sign decides between the
// two opposite sides: (0.5, 0.2, -0.8) points mostly along -z and gives 0. On ties x wins over y
// and y over z, so (1, 1, 0) gives 1. A zero vector gives 3.
u32 CSkyBoxSceneNode::getFaceSeenAlong(const core::vector3df& look)
{
    const f32 x = std::fabs(look.X);
    const f32 y = std::fabs(look.Y);
    const f32 z = std::fabs(look.Z);
    if (x >= y && x >= z) {
        return look.X > 0 ? 1 : 3;
    }
    if (y >= x && y >= z) {
        return look.Y > 0 ? 4 : 5;
    }
    return look.Z > 0 ? 2 : 0;
}

void CSkyBoxSceneNode::render(u32 /*part*/)
{
    CSceneManager* manager = getSceneManager();
    if (manager == nullptr) {
        return;
    }
    ICameraSceneNode* camera = manager->getActiveCamera().get();
    video::IVideoDriver* driver = manager->getVideoDriver();
    if (camera == nullptr || driver == nullptr) {
        return;
    }
    const core::vector3df cameraPosition = camera->getAbsolutePosition();
    if (camera->isOrthogonal()) {
        core::vector3df look = camera->getTarget() - cameraPosition;
        look.normalize();
        video::ITexture* texture = getFaceTexture(getFaceSeenAlong(look));
        const video::IRenderTarget* target = driver->getCurrentRenderTarget();
        if (texture == nullptr || target == nullptr) {
            return;
        }
        const core::dimension2di& size = target->getSize();
        const core::dimension2di textureSize = texture->getSize();
        driver->draw2DImage(texture, core::recti(-1, 0, size.Width - 1, size.Height),
                            core::recti(0, 0, textureSize.Width, textureSize.Height));
        return;
    }
    if (!m_streams) {
        return;
    }
    core::matrix4 world = getAbsoluteTransformation();
    // Only the translation is replaced: the node's own rotation and scale still apply, while the
    // box stays centred on the camera and gets no nearer as the camera moves.
    world.setTranslation(cameraPosition);
    driver->setTransform(video::ETS_WORLD, world);
    for (u32 face = 0; face < kFaceCount; ++face) {
        if (getFaceTexture(face) == nullptr) {
            continue;
        }
        driver->setMaterial(m_materials[face], m_attributeMap);
        // Without an index buffer the fan reads four consecutive vertices: face 2 uses 8 to 11,
        // with 12 as the exclusive end.
        driver->draw(m_streams, video::SIndexStream(nullptr, 0, 4, face * 4, face * 4 + 4, video::EIT_NONE,
                                                    video::EPT_TRIANGLE_FAN));
    }
}

// The constructor call without textures gives the copy its own vertex buffer and blank materials.
// Those are then replaced by this node's materials, which both nodes share from then on, so a
// change to one shows in the other.
boost::intrusive_ptr<ISceneNode> CSkyBoxSceneNode::clone()
{
    boost::intrusive_ptr<CSkyBoxSceneNode> copy(
        new CSkyBoxSceneNode(m_driver.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, getID()));
    copy->cloneMembers(this);
    for (u32 face = 0; face < kFaceCount; ++face) {
        copy->m_materials[face] = m_materials[face];
    }
    return copy;
}

}  // namespace tessel::scene
