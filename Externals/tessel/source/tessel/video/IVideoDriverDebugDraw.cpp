/*
 * Draws lines, triangles, boxes and quads straight from memory of the caller or the stack.
 * createDebugScratch makes three shared buffers and three vertex layouts over them; a draw then
 * lends its arrays to the buffers, sets the vertex count and goes through the driver's normal
 * draw. The buffers keep the last pointer lent to them, so each draw has to lend its own data
 * first. A null stream set makes the draws that use it return without effect.
 */
#include <new>

#include "tessel/core/ProcessBuffer.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CGlobalMaterialParameterManager.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SBufferDesc.h"

namespace tessel::video {

namespace {

// The scratch buffers are never bound: the draw path reads their data.
constexpr u8 kDebugScratchUsage = 4;
constexpr u32 kDebugLineStride = 16;
constexpr u32 kDebugQuadStride = 24;

// {colour, x, y, z}: the interleaved vertex of lines.
struct SDebugLineVertex {
    // Colour at byte 0 and position at byte 4, the offsets that m_lineStreams is built with; 4 +
    // 12 gives the stride of 16.
    SColor color;
    f32 x, y, z;
};
static_assert(sizeof(SDebugLineVertex) == kDebugLineStride);

// {u, v, colour, x, y, z}: the interleaved vertex of quads.
struct SDebugQuadVertex {
    // Texture coordinates at byte 0, colour at 8 and position at 12, matching the offsets of
    // m_quadStreams; 8 + 4 + 12 gives the stride of 24.
    f32 u, v;
    SColor color;
    f32 x, y, z;
};
static_assert(sizeof(SDebugQuadVertex) == kDebugQuadStride);
// Arrays of vectors are lent as they are with a stride of 12, so the type must hold three floats
// and no padding.
static_assert(sizeof(core::vector3df) == 12);

constexpr u32 debugAttributeBit(u32 attribute)
{
    return 1u << attribute;
}

// Builds a stream set whose entry numbers follow the order of the list, so the list needs one
// stream for each bit of the mask, in attribute order. Returns null when the set cannot be
// created.
boost::intrusive_ptr<CVertexStreams> makeDebugStreams(u32 attributeMask, u32 texCoordSets,
                                                      std::initializer_list<SVertexStream> streams)
{
    boost::intrusive_ptr<CVertexStreams> made;
    if (!createVertexStreams(made, 0, attributeMask, texCoordSets, static_cast<u32>(streams.size()), nullptr,
                             nullptr)) {
        return nullptr;
    }
    u32 index = 0;
    for (const SVertexStream& stream : streams) {
        made->setStream(index++, stream, false);
    }
    return made;
}

}  // namespace

void IVideoDriver::createDebugScratch()
{
    const auto make = [this](u16 type) {
        return createBuffer(SBufferDesc(type, kDebugScratchUsage, 0, nullptr, true, 1));
    };
    m_debugPositionBuffer = make(EBT_VERTEX);
    m_debugColorBuffer = make(EBT_VERTEX);
    m_debugIndexBuffer = make(EBT_INDEX);
    // All three buffers or none: a partial set is dropped, and the stream sets stay null, which is
    // what the draws test.
    if (!m_debugPositionBuffer || !m_debugColorBuffer || !m_debugIndexBuffer) {
        releaseDebugScratch();
        return;
    }
    // Entries go in attribute order: position, texture coordinate 0, colour 0.
    m_lineStreams = makeDebugStreams(debugAttributeBit(EVA_POSITION) | debugAttributeBit(EVA_COLOR0), 0,
                                     {SVertexStream(m_debugPositionBuffer, 4, ECT_FLOAT, 3, kDebugLineStride),
                                      SVertexStream(m_debugPositionBuffer, 0, ECT_UNSIGNED_BYTE, 4, kDebugLineStride)});
    // Positions and colours lie in separate buffers here, so a caller's two arrays can be lent
    // without interleaving them first.
    m_arrayStreams = makeDebugStreams(debugAttributeBit(EVA_POSITION) | debugAttributeBit(EVA_COLOR0), 0,
                                      {SVertexStream(m_debugPositionBuffer, 0, ECT_FLOAT, 3, 12),
                                       SVertexStream(m_debugColorBuffer, 0, ECT_UNSIGNED_BYTE, 4, 4)});
    m_quadStreams = makeDebugStreams(
        debugAttributeBit(EVA_POSITION) | debugAttributeBit(EVA_TEXCOORD0) | debugAttributeBit(EVA_COLOR0), 1,
        {SVertexStream(m_debugPositionBuffer, 12, ECT_FLOAT, 3, kDebugQuadStride),
         SVertexStream(m_debugPositionBuffer, 0, ECT_FLOAT, 2, kDebugQuadStride),
         SVertexStream(m_debugPositionBuffer, 8, ECT_UNSIGNED_BYTE, 4, kDebugQuadStride)});
}

// Afterwards the debug draws return early on their null stream sets until createDebugScratch
// succeeds again.
void IVideoDriver::releaseDebugScratch()
{
    m_lineStreams = nullptr;
    m_arrayStreams = nullptr;
    m_quadStreams = nullptr;
    m_debugPositionBuffer = nullptr;
    m_debugColorBuffer = nullptr;
    m_debugIndexBuffer = nullptr;
}

// Points the buffer at the caller's memory, which must stay valid until the draw that follows has
// returned.
void IVideoDriver::lendScratch(IBuffer* buffer, u32 size, const void* data)
{
    // Not owned and never written through: the buffer only reads it.
    buffer->reset(size, const_cast<void*>(data), false);
    buffer->setDirty(0);
}

void IVideoDriver::draw3DLine(const core::vector3df& start, const core::vector3df& end, SColor color)
{
    if (!m_lineStreams) {
        return;
    }
    const SDebugLineVertex vertices[2] = {{color, start.X, start.Y, start.Z}, {color, end.X, end.Y, end.Z}};
    lendScratch(m_debugPositionBuffer.get(), sizeof(vertices), vertices);
    m_lineStreams->setVertexCount(2);
    // Without an index buffer the vertices are taken in order: a count of 2 makes one line, over
    // the vertex range from 0 up to but not including 2.
    draw(m_lineStreams, SIndexStream(nullptr, 0, 2, 0, 2, EIT_NONE, EPT_LINES));
}

// Puts the points at z 0 and sets no transform, so the matrices in force decide where the line
// lands.
void IVideoDriver::draw2DLine(const core::vector2di& start, const core::vector2di& end, SColor color)
{
    draw3DLine(core::vector3df(static_cast<f32>(start.X), static_cast<f32>(start.Y), 0.0f),
               core::vector3df(static_cast<f32>(end.X), static_cast<f32>(end.Y), 0.0f), color);
}

// Draws an indexed line list. Positions and colours both need vertexCount entries, indices needs
// two per line, and each index must be below vertexCount.
void IVideoDriver::draw3DLines(const core::vector3df* positions, const u16* indices, const SColor* colors,
                               u32 vertexCount, u32 lineCount)
{
    if (!m_arrayStreams || positions == nullptr || indices == nullptr || colors == nullptr) {
        return;
    }
    // Sizes are in bytes: 12 a position, 4 a colour, and 4 a line for its two 16-bit indices. The
    // 12 edges of a box thus lend 48 bytes of indices.
    lendScratch(m_debugPositionBuffer.get(), vertexCount * 12, positions);
    lendScratch(m_debugColorBuffer.get(), vertexCount * 4, colors);
    lendScratch(m_debugIndexBuffer.get(), lineCount * 4, indices);
    m_arrayStreams->setVertexCount(vertexCount);
    draw(m_arrayStreams, SIndexStream(m_debugIndexBuffer, 0, 2 * lineCount, 0, vertexCount, EIT_16BIT, EPT_LINES));
}

void IVideoDriver::draw2DLines(const core::vector2di* points, const u16* indices, const SColor* colors, u32 pointCount,
                               u32 lineCount)
{
    if (points == nullptr) {
        return;
    }
    // The integer points have to become float vectors before they can be lent. The size is widened
    // before the multiplication.
    void* scratch = core::allocProcessBuffer(static_cast<size_t>(pointCount) * sizeof(core::vector3df));
    if (scratch == nullptr) {
        return;
    }
    auto* positions = static_cast<core::vector3df*>(scratch);
    for (u32 i = 0; i < pointCount; ++i) {
        new (positions + i) core::vector3df(static_cast<f32>(points[i].X), static_cast<f32>(points[i].Y), 0.0f);
    }
    draw3DLines(positions, indices, colors, pointCount, lineCount);
    // Only now, since the draw reads the positions from this memory. Null indices or colours make
    // draw3DLines return early, and the memory is still released.
    core::releaseProcessBuffer(scratch);
}

void IVideoDriver::draw3DTriangle(const core::triangle3df& triangle, SColor color, bool filled)
{
    const core::vector3df positions[3] = {triangle.pointA, triangle.pointB, triangle.pointC};
    const SColor colors[3] = {color, color, color};
    if (!filled) {
        // The outline is three separate lines, A-B, B-C and C-A, each naming both its ends.
        const u16 edges[6] = {0, 1, 1, 2, 2, 0};
        draw3DLines(positions, edges, colors, 3, 3);
        return;
    }
    // The outline leaves this test to draw3DLines; the filled triangle lends the buffers itself
    // and has to make it here.
    if (!m_arrayStreams) {
        return;
    }
    const u16 corners[3] = {0, 1, 2};
    lendScratch(m_debugPositionBuffer.get(), sizeof(positions), positions);
    lendScratch(m_debugColorBuffer.get(), sizeof(colors), colors);
    lendScratch(m_debugIndexBuffer.get(), sizeof(corners), corners);
    m_arrayStreams->setVertexCount(3);
    draw(m_arrayStreams, SIndexStream(m_debugIndexBuffer, 0, 3, 0, 3, EIT_16BIT, EPT_TRIANGLES));
}

void IVideoDriver::draw3DBox(const core::aabbox3df& box, SColor color)
{
    const core::vector3df& lo = box.MinEdge;
    const core::vector3df& hi = box.MaxEdge;
    // The corner number is a bit pattern: 4 selects the high X, 2 the high Z and 1 the high Y.
    // Corner 5 is 4 + 1, so (hi.X, hi.Y, lo.Z). Reordering the corners breaks the edge table
    // below.
    const core::vector3df corners[8] = {
        {lo.X, lo.Y, lo.Z}, {lo.X, hi.Y, lo.Z}, {lo.X, lo.Y, hi.Z}, {lo.X, hi.Y, hi.Z},
        {hi.X, lo.Y, lo.Z}, {hi.X, hi.Y, lo.Z}, {hi.X, lo.Y, hi.Z}, {hi.X, hi.Y, hi.Z},
    };
    const SColor colors[8] = {color, color, color, color, color, color, color, color};
    // Four edges round the high Y face, four round the low Y face, then the four that join them.
    // The two ends of an edge differ in one bit, as in 5-1 or 3-2.
    static constexpr u16 kEdges[24] = {5, 1, 1, 3, 3, 7, 7, 5, 0, 2, 2, 6, 6, 4, 4, 0, 1, 0, 3, 2, 7, 6, 5, 4};
    draw3DLines(corners, kEdges, colors, 8, 12);
}

void IVideoDriver::drawFullScreenQuad(const SColor* colors, bool identityTransforms)
{
    if (!m_quadStreams || colors == nullptr) {
        return;
    }
    core::matrix4 kept[ETS_COUNT];
    // Without this the quad's corners go through whatever transforms are set. The three slots
    // replaced here are the three put back after the draw.
    if (identityTransforms) {
        for (u32 slot = 0; slot < ETS_COUNT; ++slot) {
            kept[slot] = m_transforms[slot];
        }
        const core::matrix4 identity;
        setTransform(ETS_WORLD, identity);
        setTransform(ETS_VIEW, identity);
        setTransform(ETS_PROJECTION, identity);
    }
    // The strip runs lower right, upper right, lower left, upper left, and v grows downwards.
    // Colours are numbered 0 lower left, 1 upper left, 2 lower right, 3 upper right, which is not
    // the order drawScratch2DImage uses.
    const SDebugQuadVertex vertices[4] = {
        {1, 1, colors[2], 1, -1, 0},
        {1, 0, colors[3], 1, 1, 0},
        {0, 1, colors[0], -1, -1, 0},
        {0, 0, colors[1], -1, 1, 0},
    };
    lendScratch(m_debugPositionBuffer.get(), sizeof(vertices), vertices);
    m_quadStreams->setVertexCount(4);
    draw(m_quadStreams, SIndexStream(nullptr, 0, 4, 0, 4, EIT_NONE, EPT_TRIANGLE_STRIP));
    if (identityTransforms) {
        setTransform(ETS_WORLD, kept[ETS_WORLD]);
        setTransform(ETS_VIEW, kept[ETS_VIEW]);
        setTransform(ETS_PROJECTION, kept[ETS_PROJECTION]);
    }
}

void IVideoDriver::drawScratch2DImage(const core::recti& destination, const core::recti& source, const SColor* colors,
                                      const core::recti* clip)
{
    if (!m_quadStreams || colors == nullptr) {
        return;
    }
    // The texture pass 0 of the current technique samples, from the
    // material or from a global parameter.
    ITexture* texture = nullptr;
    if (m_currentMaterial && m_currentTechnique != 255) {
        const u16 id = m_currentMaterial->getMaterialRenderer()->findPassParameterBySemantic(m_currentTechnique, 0, 0,
                                                                                             2, ESPS_TEXTURE, false);
        // 0xFFFF means not found and must be ruled out first, because it has the high bit set too.
        // Otherwise that bit marks a global parameter: 0x8003 is global parameter 3, while 0x0003
        // is the material's own parameter 3.
        if (id != 0xFFFF && (id & 0x8000) != 0) {
            m_globalParameterManager->getParameter(static_cast<u16>(id & 0x7FFF), 0, texture);
        } else if (id != 0xFFFF) {
            m_currentMaterial->getParameter(id, 0, texture);
        }
    }
    core::recti area = destination;
    core::rectf coordinates(0, 0, 0, 0);
    // Turns source pixels into fractions of the texture: 64 to 128 on a texture 256 wide becomes
    // 0.25 to 0.5. The size test prevents a division by zero; without a texture the coordinates
    // start as zeros.
    if (texture != nullptr && texture->getSize().Width > 0 && texture->getSize().Height > 0) {
        const f32 width = static_cast<f32>(texture->getSize().Width);
        const f32 height = static_cast<f32>(texture->getSize().Height);
        coordinates = core::rectf(
            static_cast<f32>(source.UpperLeftCorner.X) / width, static_cast<f32>(source.UpperLeftCorner.Y) / height,
            static_cast<f32>(source.LowerRightCorner.X) / width, static_cast<f32>(source.LowerRightCorner.Y) / height);
    }
    // Rectangle and coordinates are clipped together, as a trimmed image needs matching
    // coordinates. A false result draws nothing.
    if (clip != nullptr && !clipTexturedRectangle(area, coordinates, *clip, nullptr)) {
        return;
    }
    const f32 x0 = static_cast<f32>(area.UpperLeftCorner.X);
    const f32 y0 = static_cast<f32>(area.UpperLeftCorner.Y);
    const f32 x1 = static_cast<f32>(area.LowerRightCorner.X);
    const f32 y1 = static_cast<f32>(area.LowerRightCorner.Y);
    const f32 s0 = coordinates.UpperLeftCorner.X;
    const f32 t0 = coordinates.UpperLeftCorner.Y;
    const f32 s1 = coordinates.LowerRightCorner.X;
    const f32 t1 = coordinates.LowerRightCorner.Y;
    // Colours are numbered 0 upper left, 1 lower left, 2 lower right, 3 upper right, and the strip
    // visits them as 2, 3, 1, 0.
    const SDebugQuadVertex vertices[4] = {
        {s1, t1, colors[2], x1, y1, 0},
        {s1, t0, colors[3], x1, y0, 0},
        {s0, t1, colors[1], x0, y1, 0},
        {s0, t0, colors[0], x0, y0, 0},
    };
    lendScratch(m_debugPositionBuffer.get(), sizeof(vertices), vertices);
    m_quadStreams->setVertexCount(4);
    draw(m_quadStreams, SIndexStream(nullptr, 0, 4, 0, 4, EIT_NONE, EPT_TRIANGLE_STRIP));
}

}  // namespace tessel::video
