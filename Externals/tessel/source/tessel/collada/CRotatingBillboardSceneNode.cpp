/*
 * Draws a textured quad that faces the camera and turns about the viewing direction by an angle
 * that grows with the node's distance. Construction fills the fixed vertex parts and one dynamic
 * buffer; registration queues the node unless a visibility test withholds it; rendering rebuilds
 * positions and normals from the driver's current view and projection, uploads them and draws. The
 * vertex array in memory is the master copy that both the colour setter and the rebuild change,
 * and each upload sends it whole. A node without streams or material still takes part in the scene
 * but draws nothing, so a material has to be set first.
 */
#include "tessel/collada/CRotatingBillboardSceneNode.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/core/loadBytes.h"
#include "tessel/io/IAttributes.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ESceneNodeRenderPass.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "tessel/scene/IRenderableVisitor.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialVertexAttributeMap.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/E_PRIMITIVE_TYPE.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/SRenderState.h"

namespace tessel::collada {

namespace {

namespace lay = res::layout;

// One bit for each attribute. The constructor sets one stream for each of these bits, so the two
// must change together.
constexpr u32 kQuadAttributes =
    (1u << video::EVA_POSITION) | (1u << video::EVA_TEXCOORD0) | (1u << video::EVA_NORMAL) | (1u << video::EVA_COLOR0);
constexpr u16 kQuadStride = sizeof(CRotatingBillboardSceneNode::SVertex);
constexpr u32 kQuadBytes = CRotatingBillboardSceneNode::kVertexCount * kQuadStride;
// Four vertices of 36 bytes: position 12, texture coordinates 8, normal 12 and colour 4. Padding
// or a new field in the vertex stops the build here.
static_assert(kQuadBytes == 144);
// Texture coordinates in vertex order.
constexpr f32 kQuadTexCoords[CRotatingBillboardSceneNode::kVertexCount][2] = {{1, 1}, {1, 0}, {0, 1}, {0, 0}};
// Radians for each unit of distance: at scale 1 a node 50 units away is turned by half a circle,
// and one 100 units away by a full circle.
constexpr f32 kRotationPerUnit = 3.1415927f / 50.0f;

// A missing record reads as zero, which gives no rotation and, through setSize, a width and height
// of 1.
f32 recordFloat(const u8* record, u32 offset)
{
    return record != nullptr ? core::loadBytes<f32>(record + offset) : 0.0f;
}

void storeVector(f32 (&out)[3], const core::vector3df& v)
{
    out[0] = v.X;
    out[1] = v.Y;
    out[2] = v.Z;
}

// The point a transform without perspective division gives, as the quad's
// construction needs it.
core::vector3df transformedBy(const core::matrix4& matrix, const core::vector3df& point)
{
    core::vector3df out;
    matrix.transformVect(out, point);
    return out;
}

}  // namespace

// Both the record and the root may be null. The box starts inverted, its minimum above its
// maximum, and so encloses nothing.
CRotatingBillboardSceneNode::CRotatingBillboardSceneNode(const CColladaDatabase& database, video::IVideoDriver* driver,
                                                         const u8* record, CRootSceneNode* root)
    : ISceneNode(-1),
      m_Database(database),
      m_Record(record),
      m_Root(root),
      m_RotationScale(recordFloat(record, lay::ControllerSceneNodeRotationScale)),
      m_RotationOffset(recordFloat(record, lay::ControllerSceneNodeRotationOffset)),
      m_Box(core::vector3df(std::numeric_limits<f32>::max()), core::vector3df(-std::numeric_limits<f32>::max()))
{
    if (record != nullptr) {
        if (const char* name = database.getString(record + lay::ControllerSceneNodeName)) {
            setName(name);
        }
    }
    setSize(recordFloat(record, lay::ControllerSceneNodeWidth), recordFloat(record, lay::ControllerSceneNodeHeight));
    for (u32 v = 0; v < kVertexCount; ++v) {
        SVertex& vertex = m_Vertices[v];
        // Positions and normals stay zero until the first rebuild; only texture coordinates and
        // colour are final here.
        std::memset(&vertex, 0, sizeof vertex);
        vertex.texCoord[0] = kQuadTexCoords[v][0];
        vertex.texCoord[1] = kQuadTexCoords[v][1];
        std::memset(vertex.color, 0xFF, sizeof vertex.color);
    }
    // Null streams are the mark for "cannot draw": uploading and drawing both test for them and
    // return.
    if (driver == nullptr || !video::createVertexStreams(m_Streams, 1, kQuadAttributes)) {
        m_Streams = nullptr;
        return;
    }
    // The bytes are freed here only when no buffer came back. Once there is a buffer, this code
    // must not delete them.
    u8* data = new u8[kQuadBytes];
    std::memcpy(data, m_Vertices, kQuadBytes);
    const boost::intrusive_ptr<video::IBuffer> vertices =
        driver->createBuffer(video::SBufferDesc(video::EBT_VERTEX, video::EBU_DYNAMIC, kQuadBytes, data, true));
    if (!vertices) {
        delete[] data;
        m_Streams = nullptr;
        return;
    }
    // Entries sorted by attribute: position, texture coordinates, normal,
    // colour.
    m_Streams->setStream(
        0, video::SVertexStream(vertices, offsetof(SVertex, position), video::ECT_FLOAT, 3, kQuadStride), false);
    m_Streams->setStream(
        1, video::SVertexStream(vertices, offsetof(SVertex, texCoord), video::ECT_FLOAT, 2, kQuadStride), false);
    m_Streams->setStream(2, video::SVertexStream(vertices, offsetof(SVertex, normal), video::ECT_FLOAT, 3, kQuadStride),
                         false);
    m_Streams->setStream(
        3, video::SVertexStream(vertices, offsetof(SVertex, color), video::ECT_UNSIGNED_BYTE, 4, kQuadStride), false);
    m_Streams->setVertexCount(kVertexCount);
    m_Streams->updateFlags(false);
}

CRotatingBillboardSceneNode::~CRotatingBillboardSceneNode() = default;

// Returns an empty string rather than null when there is no record or the record has no id.
const char* CRotatingBillboardSceneNode::getUID() const
{
    const char* id = m_Record != nullptr ? m_Database.getId(m_Record) : nullptr;
    return id != nullptr ? id : "";
}

// The root, when there is one, is asked for the material of this record; without a root the
// database constructs one directly.
void CRotatingBillboardSceneNode::setMaterial(const u8* material, video::IVideoDriver* driver)
{
    if (m_Root != nullptr) {
        m_Material = m_Root->getMaterialForRecord(m_Database, material, driver);
        return;
    }
    m_Material = m_Database.constructMaterial(driver, material, nullptr);
}

// Zero stands for "not given" and becomes 1, so setSize(0, 3) yields 1 by 3. Negative values are
// kept as they are.
void CRotatingBillboardSceneNode::setSize(f32 width, f32 height)
{
    m_Width = width == 0.0f ? 1.0f : width;
    m_Height = height == 0.0f ? 1.0f : height;
}

video::SColor CRotatingBillboardSceneNode::getVertexColor() const
{
    const u8* rgba = m_Vertices[0].color;
    // The vertex holds red, green, blue, alpha in that order, while SColor takes alpha first.
    return video::SColor(rgba[3], rgba[0], rgba[1], rgba[2]);
}

void CRotatingBillboardSceneNode::setVertexColor(video::SColor color)
{
    u8* rgba = m_Vertices[0].color;
    rgba[0] = static_cast<u8>(color.getRed());
    rgba[1] = static_cast<u8>(color.getGreen());
    rgba[2] = static_cast<u8>(color.getBlue());
    rgba[3] = static_cast<u8>(color.getAlpha());
    uploadVertices();
}

// Returns true on each path, so the result does not tell whether the node was queued.
bool CRotatingBillboardSceneNode::onRegisterSceneNode(u32 context)
{
    scene::CSceneManager* manager = getSceneManager();
    if (manager == nullptr) {
        return true;
    }
    if (m_VisibilityTest != nullptr) {
        const boost::intrusive_ptr<scene::ICameraSceneNode>& camera = manager->getActiveCamera();
        SVisibilityPositions positions;
        positions.node = getAbsolutePosition();
        // Without an active camera the test is given the world origin as the camera position.
        positions.camera = camera ? camera->getAbsolutePosition() : core::vector3df(0, 0, 0);
        // A true answer from the test means the node is left out this time.
        if (m_VisibilityTest(&positions, m_VisibilityTestUserData)) {
            return true;
        }
    }
    manager->registerNodeForRendering(this, context, m_Material.get(), kDrawnPart, scene::ESNRP_AUTOMATIC);
    return true;
}

void CRotatingBillboardSceneNode::accept(scene::IRenderableVisitor& visitor)
{
    visitor.visit(*this, 0);
}

// Part 0 refreshes the quad without drawing it; other parts do both. The rebuild comes first in
// either case because the corners depend on where the camera is now.
void CRotatingBillboardSceneNode::render(u32 part)
{
    scene::CSceneManager* manager = getSceneManager();
    if (manager == nullptr) {
        return;
    }
    const boost::intrusive_ptr<scene::ICameraSceneNode>& camera = manager->getActiveCamera();
    // The driver in use at the moment takes precedence over the manager's own.
    video::IVideoDriver* driver =
        manager->getCurrentDriver() != nullptr ? manager->getCurrentDriver() : manager->getVideoDriver();
    if (!camera || driver == nullptr || !rebuildQuad(*driver, *camera)) {
        return;
    }
    if (part != 0) {
        draw(*driver);
    }
}

// Takes the matrices from the driver but position and target from the camera, so the driver's view
// and projection must already be set for that camera. If either matrix has no inverse it returns
// false before touching the vertices, and the previous quad remains.
bool CRotatingBillboardSceneNode::rebuildQuad(video::IVideoDriver& driver, const scene::ICameraSceneNode& camera)
{
    const core::matrix4& projection = driver.getTransform(video::ETS_PROJECTION);
    const core::matrix4& view = driver.getTransform(video::ETS_VIEW);
    core::matrix4 projectionInverse;
    core::matrix4 viewInverse;
    if (!projection.getInverse(projectionInverse) || !view.getInverse(viewInverse)) {
        return false;
    }
    // Points on the screen go back into the world without perspective
    // division: each lands one unit in front of the camera, so the screen's
    // axes come out as world directions.
    auto unproject = [&](const core::vector3df& screen) {
        return transformedBy(viewInverse, transformedBy(projectionInverse, screen));
    };

    const core::vector3df cameraPosition = camera.getAbsolutePosition();
    // Points from the target back to the camera. It serves as the quad's normal and as the axis of
    // its turn.
    core::vector3df dir = cameraPosition - camera.getTarget();
    dir.normalize();

    const core::vector3df origin = unproject(core::vector3df(0, 0, 0));
    // Subtracting the unprojected origin leaves a pure direction. Normalizing removes the
    // projection's scale, so the length comes from the node's width alone.
    core::vector3df right = unproject(core::vector3df(1, 0, 0)) - origin;
    right.normalize();
    // The corners lie this far to either side of the centre, so a width of 1 gives a quad 4 units
    // wide.
    right *= m_Width * 2.0f;
    core::vector3df up = unproject(core::vector3df(0, 1, 0)) - origin;
    up.normalize();
    up *= m_Height * 2.0f;

    // Twice the screen position one unit in front, then one unit further
    // away: the centre is seen where the node is.
    const core::vector3df nodePosition = getAbsolutePosition();
    // For example, a node seen 3 units to the side at depth 6 has the ratio 0.5. Two units in
    // front of the camera that is 1 unit to the side, again 0.5. The quad stands at this fixed
    // depth, so it does not shrink as the node moves away.
    const core::vector3df s = transformedBy(projection, transformedBy(view, nodePosition));
    const core::vector3df centre = unproject(core::vector3df(2.0f * s.X / s.Z, 2.0f * s.Y / s.Z, 0)) - dir;

    const f32 distance = (nodePosition - cameraPosition).getLength();
    // With scale 1 and offset 0, a distance of 25 gives a quarter turn.
    const f32 angle = distance * kRotationPerUnit * m_RotationScale + m_RotationOffset;
    // A negative angle turns by its size about the reversed axis, that is
    // the other way round: a negative scale or offset counter-rotates.
    const core::quaternion turn = core::quaternion().fromAngleAxis(std::fabs(angle), angle < 0.0f ? -dir : dir);
    // Both axes take the same turn about the normal, so the quad keeps its shape and stays in its
    // plane.
    right = turn.rotateVect(right);
    up = turn.rotateVect(up);

    // The order must match the texture coordinates and the triangle strip: lower right, upper
    // right, lower left, upper left. Corner 0 thus gets coordinates (1, 1).
    const core::vector3df corners[kVertexCount] = {centre + right - up, centre + right + up, centre - right - up,
                                                   centre - right + up};
    for (u32 v = 0; v < kVertexCount; ++v) {
        storeVector(m_Vertices[v].position, corners[v]);
        storeVector(m_Vertices[v].normal, dir);
    }
    uploadVertices();
    return true;
}

// Stream 0 is enough to find the buffer because all streams share it. If mapping fails, the buffer
// keeps its former contents while the array already holds the new ones.
void CRotatingBillboardSceneNode::uploadVertices()
{
    if (!m_Streams) {
        return;
    }
    video::IBuffer* buffer = m_Streams->getStreams()[0].Buffer.get();
    if (buffer == nullptr) {
        return;
    }
    if (void* data = buffer->map(1, 0, kQuadBytes, 0)) {
        std::memcpy(data, m_Vertices, kQuadBytes);
        buffer->unmap();
    }
}

void CRotatingBillboardSceneNode::draw(video::IVideoDriver& driver)
{
    if (!m_Streams || !m_Material) {
        return;
    }
    video::CMaterialRenderer* renderer = m_Material->getMaterialRenderer();
    // The attribute map fits one renderer, so it is allocated anew when the material's renderer
    // differs from the one remembered, and reused otherwise.
    if (renderer != m_MappedRenderer) {
        m_AttributeMap =
            renderer != nullptr ? video::CMaterialVertexAttributeMap::allocate(renderer, m_Streams.get()) : nullptr;
        m_MappedRenderer = renderer;
    }
    // The corners are already in world space; the node's own transform must not be applied a
    // second time.
    driver.setTransform(video::ETS_WORLD, core::matrix4());
    driver.setMaterial(m_Material, m_AttributeMap);
    video::SRenderState state = driver.getRequestedRenderState();
    // Remembered so that the depth comparison can be put back after the draw and later draws do
    // not inherit this one.
    const video::E_COMPARE_FUNC previous = state.getDepthFunc();
    if (state.setDepthFunc(static_cast<video::E_COMPARE_FUNC>(kDrawDepthFunc))) {
        driver.setRequestedRenderState(state);
    }
    // There is no index buffer: the four vertices are taken in order as a strip of two triangles.
    driver.draw(m_Streams, video::SIndexStream(nullptr, 0, kVertexCount, 0, kVertexCount, video::EIT_NONE,
                                               video::EPT_TRIANGLE_STRIP));
    if (state.setDepthFunc(previous)) {
        driver.setRequestedRenderState(state);
    }
}

void CRotatingBillboardSceneNode::serializeAttributes(io::IAttributes* out,
                                                      io::SAttributeReadWriteOptions* options) const
{
    ISceneNode::serializeAttributes(out, options);
    if (out == nullptr) {
        return;
    }
    out->addFloat("Width", m_Width);
    out->addFloat("Height", m_Height);
    out->addColor("VColor", getVertexColor());
}

// The values go through the setters, so a new colour is uploaded at once and a stored size of zero
// becomes 1. The size itself reaches the vertices at the next rebuild.
void CRotatingBillboardSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    ISceneNode::deserializeAttributes(in, options);
    if (in == nullptr) {
        return;
    }
    setVertexColor(in->getColor("VColor"));
    setSize(in->getFloat("Width"), in->getFloat("Height"));
}

}  // namespace tessel::collada
