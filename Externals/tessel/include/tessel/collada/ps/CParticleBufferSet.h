#pragma once

#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/tessel_types.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/SMappedVertexStream.h"

namespace tessel::video {
class IVideoDriver;
}

namespace tessel::collada::ps {

// The GPU buffers of one vertex format in the shared particle buffers. Every
// buffer exists twice: the halves alternate per frame, so the one being
// filled is never the one the GPU may still be reading.
class CParticleBufferSet {
public:
    static constexpr u32 HalfCount = 2;

    explicit CParticleBufferSet(video::IVideoDriver* driver) : driver(driver) {}
    ~CParticleBufferSet();
    CParticleBufferSet(CParticleBufferSet&&) noexcept;
    CParticleBufferSet& operator=(CParticleBufferSet&&) noexcept;
    CParticleBufferSet(const CParticleBufferSet&) = delete;
    CParticleBufferSet& operator=(const CParticleBufferSet&) = delete;

    // Stream sets for `mask` over an empty dynamic vertex buffer each, and an
    // empty dynamic index buffer each. Without a driver no buffer is made.
    void createBuffers(u32 mask);
    // Both halves to the given byte sizes, their index ranges emptied.
    void resizeBuffers(u32 vertexBytes, u32 indexBytes);
    // Makes the host buffers of both halves (mapping needs them).
    void bindBuffers();
    // Write cursors of the current half's attributes and its mapped indices;
    // nothing when the half is mapped already or has no buffers.
    void mapBuffers(u32 flags);
    // Ends the current half's mapping, when it has one.
    void unmapBuffers();
    void unmapBothHalves();
    // The current half starts the next frame empty, and the other half takes
    // its place.
    void flip();

    bool hasBuffers() const { return vertexStreams[current] && indexStreams[current].Buffer; }

    boost::intrusive_ptr<video::CVertexStreams> vertexStreams[HalfCount];
    video::SIndexStream indexStreams[HalfCount];
    bool mapped[HalfCount] = {false, false};
    std::unique_ptr<video::SMappedVertexStream> mappedPosition[HalfCount];
    std::unique_ptr<video::SMappedVertexStream> mappedTexCoord[HalfCount];
    std::unique_ptr<video::SMappedVertexStream> mappedColor[HalfCount];
    std::unique_ptr<video::SMappedVertexStream> mappedNormal[HalfCount];
    std::unique_ptr<video::SMappedVertexStream> mappedCustom[HalfCount];
    u16* mappedIndices[HalfCount] = {nullptr, nullptr};
    u32 vertexAttributes = 0;
    // Bytes per interleaved vertex; -1 until the buffers exist.
    s32 vertexStride = -1;
    video::IVideoDriver* driver = nullptr;
    u32 current = 0;
    // The flags of the current mapping, for mapping again after a draw.
    u32 mapFlags = 1;
};

}  // namespace tessel::collada::ps
