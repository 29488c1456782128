/*
 * Holds the vertex and index buffers that particles are written to, in two halves of which
 * `current` selects one. createBuffers makes empty buffers for both halves, resizeBuffers gives
 * them memory, and mapBuffers opens write cursors on the current half only. unmapBuffers closes
 * those cursors and has to run before flip, because both work on whichever half is current at the
 * time. The mapped state is kept per half, so the destructor closes both.
 */
#include "tessel/collada/ps/CParticleBufferSet.h"

#include "tessel/video/BufferTypes.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/E_PRIMITIVE_TYPE.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SBufferDesc.h"

namespace tessel::collada::ps {

namespace {

// A write cursor for `attribute` of `streams`, or null when the set lacks it.
std::unique_ptr<video::SMappedVertexStream> mapParticleAttribute(video::CVertexStreams& streams, u32 attribute,
                                                                 u32 flags)
{
    const video::SVertexStream* stream = streams.getStream(attribute);
    if (stream == streams.getStreamsEnd() || !stream->Buffer) {
        return nullptr;
    }
    return std::make_unique<video::SMappedVertexStream>(*stream, 1, flags);
}

// New content of `bytes` for `buffer`, in client memory: the writes of a frame
// land there and reach the host buffer when the mapping ends. A batch cut
// before the pool's last system has baked is drawn while that system still
// writes, so the half is unmapped for the draw and mapped again, which only
// client memory survives with its content and address.
void resetParticleBuffer(video::IBuffer& buffer, u32 bytes)
{
    // The trailing parentheses zero the new bytes, so parts no particle writes hold zeros. A size
    // of 0 passes null in place of an allocation.
    buffer.reset(bytes, bytes != 0 ? new u8[bytes]() : nullptr, true);
}

}  // namespace

CParticleBufferSet::~CParticleBufferSet()
{
    unmapBothHalves();
}

CParticleBufferSet::CParticleBufferSet(CParticleBufferSet&&) noexcept = default;
CParticleBufferSet& CParticleBufferSet::operator=(CParticleBufferSet&&) noexcept = default;

void CParticleBufferSet::createBuffers(u32 mask)
{
    // The mask is stored even without a driver; mapBuffers reads it later to decide which optional
    // cursors to open.
    vertexAttributes = mask;
    if (driver == nullptr) {
        return;
    }
    for (u32 h = 0; h < HalfCount; ++h) {
        const boost::intrusive_ptr<video::IBuffer> buffer =
            driver->createBuffer(video::SBufferDesc(video::EBT_VERTEX, video::EBU_DYNAMIC, 0));
        if (!buffer || !video::createVertexStreams(vertexStreams[h], mask)) {
            // A half that fails is left null and the loop goes on, so the other half can still be
            // set up. That is why the other methods test each half before using it.
            vertexStreams[h] = nullptr;
            continue;
        }
        // All attributes share one interleaved buffer, and the call returns the distance between
        // vertices. Both halves use the same mask, so one stride serves both.
        vertexStride = vertexStreams[h]->setInterleavedStreams(buffer, mask, false, false);
    }
    for (u32 h = 0; h < HalfCount; ++h) {
        indexStreams[h] =
            video::SIndexStream(driver->createBuffer(video::SBufferDesc(video::EBT_INDEX, video::EBU_DYNAMIC, 0)), 0, 0,
                                0, 0, video::EIT_16BIT, video::EPT_TRIANGLES);
    }
}

// Call this with neither half mapped. It leaves the mapped flags and cursors alone, so a mapped
// half would keep cursors into the replaced content, and mapBuffers would return early without
// renewing them.
void CParticleBufferSet::resizeBuffers(u32 vertexBytes, u32 indexBytes)
{
    for (u32 h = 0; h < HalfCount; ++h) {
        if (vertexStreams[h]) {
            // The streams are interleaved in a single buffer, so resetting the first stream's
            // buffer resizes every attribute.
            const video::SVertexStream& first = vertexStreams[h]->getStreams()[0];
            if (first.Buffer) {
                resetParticleBuffer(*first.Buffer, vertexBytes);
            }
        }
        video::SIndexStream& indices = indexStreams[h];
        indices.IndexCount = 0;
        indices.FirstVertex = 0;
        indices.EndVertex = 0;
        indices.IndexType = video::EIT_16BIT;
        if (indices.Buffer) {
            resetParticleBuffer(*indices.Buffer, indexBytes);
        }
    }
}

void CParticleBufferSet::bindBuffers()
{
    for (u32 h = 0; h < HalfCount; ++h) {
        if (vertexStreams[h] && vertexStreams[h]->getStreams()[0].Buffer) {
            vertexStreams[h]->getStreams()[0].Buffer->bind(6, 0);
        }
        if (indexStreams[h].Buffer) {
            indexStreams[h].Buffer->bind(6, 0);
        }
    }
}

void CParticleBufferSet::mapBuffers(u32 flags)
{
    const u32 h = current;
    // A half that is already mapped keeps its cursors and the flags of its first mapping.
    if (mapped[h] || !hasBuffers()) {
        return;
    }
    mapFlags = flags;
    video::CVertexStreams& streams = *vertexStreams[h];
    mappedPosition[h] = mapParticleAttribute(streams, video::EVA_POSITION, flags);
    // Position is always requested, the rest only when their bit is in the mask. An attribute left
    // out keeps a null cursor, so writers must test for it.
    if ((vertexAttributes & (1u << video::EVA_TEXCOORD0)) != 0) {
        mappedTexCoord[h] = mapParticleAttribute(streams, video::EVA_TEXCOORD0, flags);
    }
    if ((vertexAttributes & (1u << video::EVA_COLOR0)) != 0) {
        mappedColor[h] = mapParticleAttribute(streams, video::EVA_COLOR0, flags);
    }
    if ((vertexAttributes & (1u << video::EVA_NORMAL)) != 0) {
        mappedNormal[h] = mapParticleAttribute(streams, video::EVA_NORMAL, flags);
    }
    if ((vertexAttributes & (1u << video::EVA_CUSTOM)) != 0) {
        mappedCustom[h] = mapParticleAttribute(streams, video::EVA_CUSTOM, flags);
    }
    video::IBuffer& indices = *indexStreams[h].Buffer;
    // The whole index buffer is mapped as u16, which matches the EIT_16BIT type set in
    // createBuffers and resizeBuffers.
    mappedIndices[h] = static_cast<u16*>(indices.map(1, 0, indices.getSize(), flags));
    mapped[h] = true;
}

void CParticleBufferSet::unmapBuffers()
{
    const u32 h = current;
    if (!mapped[h]) {
        return;
    }
    mappedPosition[h].reset();
    mappedTexCoord[h].reset();
    mappedColor[h].reset();
    mappedNormal[h].reset();
    mappedCustom[h].reset();
    // The half counts as mapped even when the index mapping gave null, so the pointer is tested
    // before the buffer is unmapped.
    if (mappedIndices[h] != nullptr && indexStreams[h].Buffer) {
        indexStreams[h].Buffer->unmap();
    }
    mappedIndices[h] = nullptr;
    mapped[h] = false;
}

void CParticleBufferSet::unmapBothHalves()
{
    // unmapBuffers sees only the current half, so `current` is switched and then switched back: 0,
    // 1, 0.
    unmapBuffers();
    current = 1 - current;
    unmapBuffers();
    current = 1 - current;
}

void CParticleBufferSet::flip()
{
    // The half being left has its vertex and index counts set to zero; its buffers keep their
    // memory.
    if (vertexStreams[current]) {
        vertexStreams[current]->setVertexCount(0);
    }
    indexStreams[current].IndexCount = 0;
    current = 1 - current;
}

}  // namespace tessel::collada::ps
