/*
 * Turns a guide path into a flat textured ribbon and wraps it as something the scene can draw.
 * CountSteps sets the number of rows, Fill samples the path at each row into vertex and index
 * lists, CreateMesh copies such lists into driver buffers, and CreateNode puts the mesh into a
 * scene node. CreateMaterial comes before the mesh, because CreateMesh matches its vertex streams
 * to the material's renderer. Nothing is kept between calls, and failures come back as null or
 * false.
 */
#include "Game/Render/StripMesh.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "Game/Render/RenderUtils.h"
#include "Game/Town/GuidePath.h"
#include "ZKLegacy/Commons.h"
#include "tessel/core/quaternion.h"
#include "tessel/core/vector3d.h"
#include "tessel/scene/CMesh.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/scene/CMeshSceneNode.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CMaterial.h"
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
#include "tessel/video/SVertexStream.h"

namespace stripmesh {

// The interleaved layout of GuideVertex.
constexpr tessel::u16 kStride = sizeof(GuideVertex);
// A position takes three floats (bytes 0 to 11), the texture coordinates two (12 to 19) and the
// colour four bytes (20 to 23). CreateMesh hands these offsets to the driver as plain numbers, so
// the asserts stop the build if a change to GuideVertex moves a field.
constexpr tessel::u32 kPositionOffset = 0;
constexpr tessel::u32 kTexCoordOffset = 12;
constexpr tessel::u32 kColourOffset = 20;
static_assert(offsetof(GuideVertex, Pos) == kPositionOffset);
static_assert(offsetof(GuideVertex, TCoords) == kTexCoordOffset);
static_assert(offsetof(GuideVertex, Color) == kColourOffset);

// The alpha byte of a fraction: clamped to 0..1, then truncated; NaN is 0.
tessel::u32 AlphaByte(float alpha)
{
    // NaN fails every ordered comparison, so the negated test catches it along with zero and
    // negatives; converting NaN to an integer would be undefined. Above that, 0.5 gives 127.5 and
    // so the byte 127.
    if (!(alpha > 0.0f)) {
        return 0;
    }
    return static_cast<tessel::u32>(std::min(alpha, 1.0f) * 255.0f);
}

// A buffer of the driver holding a copy of `size` bytes.
boost::intrusive_ptr<tessel::video::IBuffer> CopyToBuffer(tessel::video::IVideoDriver* driver, tessel::u16 type,
                                                          const void* source, size_t size)
{
    // The driver gets a heap copy, so the caller's lists may change or go away once this returns.
    auto* data = new tessel::u8[size];
    std::memcpy(data, source, size);
    boost::intrusive_ptr<tessel::video::IBuffer> buffer = driver->createBuffer(
        tessel::video::SBufferDesc(type, tessel::video::EBU_STATIC, static_cast<tessel::u32>(size), data, true));
    // Without a buffer nothing else takes the array over, so it is freed here.
    if (!buffer) {
        delete[] data;
    }
    return buffer;
}

}  // namespace stripmesh

namespace StripMesh {

int32_t CountSteps(float length, int32_t rowsPer1000, int32_t rowsPerRepeat)
{
    // At least 1, as the rounding below divides by it. The 64 bits matter there too: with a very
    // large repeat, steps + repeat - 1 would overflow 32 bits.
    const int64_t repeat = std::max<int32_t>(rowsPerRepeat, 1);
    double rows = static_cast<double>(rowsPer1000) * static_cast<double>(length) / 1000.0;
    // NaN fails the test too. Past the cap the exact value no longer
    // matters, and the cast must not overflow.
    rows = rows > 0.0 ? std::min(rows, static_cast<double>(kMaxSteps) + static_cast<double>(repeat)) : 0.0;
    int64_t steps = std::max(static_cast<int64_t>(rows), repeat);
    // Rounds up to whole repeats: 4 rows per 1000 over 2500 units give 10 rows, and with 3 rows
    // per repeat (10 + 2) / 3 * 3 = 12.
    steps = (steps + repeat - 1) / repeat * repeat;
    // The cap rounds down instead, so that the texture still ends on a full repeat: 5 rows per
    // repeat give 32765. A repeat above 32766 rounds to 0, which would make Fill divide by zero,
    // so the cap itself is taken.
    if (steps > kMaxSteps) {
        steps = kMaxSteps / repeat * repeat;
        if (steps == 0) {
            steps = kMaxSteps;
        }
    }
    return static_cast<int32_t>(steps);
}

bool Fill(const GuidePath& path, const StripLayout& layout, std::vector<GuideVertex>& vertices,
          std::vector<uint16_t>& indices)
{
    using stripmesh::AlphaByte;
    vertices.clear();
    indices.clear();
    if (path.GetNodeCount() == 0) {
        return false;
    }
    // The same clamp as in CountSteps, needed again because the texture coordinate is divided by
    // it below.
    const int32_t repeat = std::max<int32_t>(layout.rowsPerRepeat, 1);
    const int32_t steps = CountSteps(path.GetLength(), layout.rowsPer1000, repeat);
    const float halfWidth = kCellSize * layout.width * 0.5f;
    const tessel::core::vector3df lift(0.0f, layout.yOffset, 0.0f);
    const float alphaChange = layout.endAlpha - layout.startAlpha;
    tessel::video::SColor colour = layout.colour;
    // Two vertices per row, and one row more than there are steps. At the cap that is 2 * 32767 =
    // 65534, so the highest index, 65533, still fits 16 bits.
    const size_t count = 2 * (static_cast<size_t>(steps) + 1);
    vertices.resize(count);
    indices.resize(count);
    for (int32_t k = 0; k <= steps; ++k) {
        // There is at least one step, so t runs from exactly 0 to exactly 1 and both ends of the
        // path get a row.
        const float t = static_cast<float>(k) / static_cast<float>(steps);
        // Dividing by the repeat, not by the steps, ties the texture to the rows: with 4 rows per
        // repeat and a sign of +1, row 6 gets 1.5.
        const float v = layout.vSign * static_cast<float>(k) / static_cast<float>(repeat);
        const tessel::core::vector3df centre = path.GetPointAt(t) + lift;
        const tessel::core::vector3df half = path.GetSideVectorAt(t) * halfWidth;
        colour.setAlpha(AlphaByte(layout.startAlpha + alphaChange * t));
        const size_t left = 2 * static_cast<size_t>(k);
        // Left then right, row after row, is the zigzag a triangle strip needs: vertices 0, 1, 2,
        // then 1, 2, 3 and so on. Swapping the pair would reverse the winding and mirror the
        // texture.
        vertices[left] = GuideVertex{centre + half, tessel::core::vector2df(0.0f, v), colour};
        vertices[left + 1] = GuideVertex{centre - half, tessel::core::vector2df(1.0f, v), colour};
        indices[left] = static_cast<uint16_t>(left);
        indices[left + 1] = static_cast<uint16_t>(left + 1);
    }
    return true;
}

boost::intrusive_ptr<tessel::video::CMaterial> CreateMaterial(tessel::video::IVideoDriver* driver,
                                                              const char* rendererName, const char* shaderFile,
                                                              tessel::video::ITexture* texture)
{
    if (driver == nullptr) {
        return nullptr;
    }
    boost::intrusive_ptr<tessel::video::CMaterialRenderer> renderer =
        RenderUtils::CreateGlslRenderer(driver, rendererName, shaderFile, "#define _VERTEX\n", "#define _FRAGMENT\n");
    if (!renderer) {
        ZKLegacy::Api::debug_out("The shader %s gives no renderer; the strip is built without a material", shaderFile);
        return nullptr;
    }
    tessel::video::SRenderState state;
    state.setDefaults();
    // Source alpha weighs the strip against what is already drawn, so a fragment of alpha 0 leaves
    // the colour behind it unchanged, though it still writes depth.
    state.setBlendEnable(true);
    state.setBlendFactors(tessel::video::EBF_SRC_ALPHA, tessel::video::EBF_ONE_MINUS_SRC_ALPHA);
    state.setDepthMask(true);
    state.setDepthTestEnable(true);
    renderer->setRenderState(0, 0, state);
    boost::intrusive_ptr<tessel::video::CMaterial> material = RenderUtils::CreateMaterialFromRenderer(renderer.get());
    RenderUtils::SetMaterialParameter(driver, material.get(), "DiffuseSampler", texture);
    return material;
}

boost::intrusive_ptr<tessel::scene::CMesh> CreateMesh(tessel::video::IVideoDriver* driver, const void* vertices,
                                                      size_t vertexCount, const std::vector<uint16_t>& indices,
                                                      const boost::intrusive_ptr<tessel::video::CMaterial>& material)
{
    using namespace tessel::video;
    // The vertex data is untyped: it must hold vertexCount records of GuideVertex's size, since
    // the copy below is sized by that. Index values must stay below vertexCount, as those from
    // Fill do.
    if (driver == nullptr || vertexCount == 0 || indices.empty() || vertexCount > 65535u) {
        return nullptr;
    }
    boost::intrusive_ptr<IBuffer> vertexBuffer =
        stripmesh::CopyToBuffer(driver, EBT_VERTEX, vertices, vertexCount * sizeof(GuideVertex));
    boost::intrusive_ptr<IBuffer> indexBuffer =
        stripmesh::CopyToBuffer(driver, EBT_INDEX, indices.data(), indices.size() * sizeof(uint16_t));
    if (!vertexBuffer || !indexBuffer) {
        return nullptr;
    }
    boost::intrusive_ptr<CVertexStreams> streams;
    const tessel::u32 mask = (1u << EVA_POSITION) | (1u << EVA_TEXCOORD0) | (1u << EVA_COLOR0);
    if (!createVertexStreams(streams, 1, mask)) {
        return nullptr;
    }
    // Entries are sorted by attribute: positions, texture coordinates,
    // colours.
    using stripmesh::kStride;
    streams->setStream(0, SVertexStream(vertexBuffer, stripmesh::kPositionOffset, ECT_FLOAT, 3, kStride), false);
    streams->setStream(1, SVertexStream(vertexBuffer, stripmesh::kTexCoordOffset, ECT_FLOAT, 2, kStride), false);
    streams->setStream(2, SVertexStream(vertexBuffer, stripmesh::kColourOffset, ECT_UNSIGNED_BYTE, 4, kStride), false);
    streams->setVertexCount(static_cast<tessel::u32>(vertexCount));
    streams->updateFlags(false);
    const SIndexStream indexStream(indexBuffer, 0, static_cast<tessel::u32>(indices.size()), 0,
                                   static_cast<tessel::u32>(vertexCount), EIT_16BIT, EPT_TRIANGLE_STRIP);
    boost::intrusive_ptr<tessel::scene::CMeshBuffer> buffer = new tessel::scene::CMeshBuffer(streams, indexStream, 0);
    buffer->setMaterial(material);
    boost::intrusive_ptr<CMaterialVertexAttributeMap> attributes;
    // The attribute map is built from both the renderer and the streams, so without a material it
    // stays null.
    if (material && material->getMaterialRenderer() != nullptr) {
        attributes = CMaterialVertexAttributeMap::allocate(material->getMaterialRenderer(), streams.get());
    }
    boost::intrusive_ptr<tessel::scene::CMesh> mesh = new tessel::scene::CMesh();
    mesh->addMeshBuffer(buffer, material, attributes);
    // Only after the buffer is added, so that the box takes in the strip's vertices.
    mesh->recalculateBoundingBox();
    return mesh;
}

boost::intrusive_ptr<tessel::scene::ISceneNode> CreateNode(
    tessel::video::IVideoDriver* driver, const std::vector<GuideVertex>& vertices, const std::vector<uint16_t>& indices,
    const boost::intrusive_ptr<tessel::video::CMaterial>& material)
{
    boost::intrusive_ptr<tessel::scene::CMesh> mesh =
        CreateMesh(driver, vertices.data(), vertices.size(), indices, material);
    if (!mesh) {
        return nullptr;
    }
    // Fill already writes positions in the path's coordinates, so any other offset, turn or scale
    // would move the ribbon off its path.
    return new tessel::scene::CMeshSceneNode(mesh.get(), -1, tessel::core::vector3df(0.0f, 0.0f, 0.0f),
                                             tessel::core::quaternion(0.0f, 0.0f, 0.0f, 1.0f),
                                             tessel::core::vector3df(1.0f, 1.0f, 1.0f));
}

bool SetFloatParameter(tessel::scene::ISceneNode* node, const char* name, float value)
{
    if (node == nullptr || node->getMaterialCount() == 0) {
        return false;
    }
    tessel::video::CMaterial* material = node->getMaterial(0);
    if (material == nullptr) {
        return false;
    }
    // Looked up by name on each call, so a material whose renderer lacks the parameter is answered
    // with false instead of being written to with an invalid id.
    const tessel::u16 id = material->getParameterID(name);
    if (id == tessel::video::CMaterialRenderer::INVALID_ID) {
        return false;
    }
    return material->setParameter(id, value);
}

}  // namespace StripMesh
