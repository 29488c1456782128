#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/tessel_types.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/SIndexStream.h"

namespace tessel::video {
class CMaterial;
}

namespace tessel::collada::ps {

// What a particle system hands to drawing each frame: the vertex streams and
// primitives of its live particles, the blocks they live in, and whether
// the data is ready (state 4). A system drawn with others appends its data
// to one shared batch instead of drawing it alone.
class CParticleRenderData {
public:
    static constexpr u32 StateReady = 4;

    u32 getState() const { return m_State; }
    void setState(u32 state) { m_State = state; }
    // Blocks holding at least one live particle.
    u32 getLiveBlockCount() const { return m_LiveBlocks; }
    void setLiveBlockCount(u32 count) { m_LiveBlocks = count; }

    // Registrations of this frame; drawing starts each frame from none.
    void resetFrameCount() { m_FrameCount = 0; }
    u32 getFrameCount() const { return m_FrameCount; }
    void countFrame() { ++m_FrameCount; }

    // Fills the streams from the live particles; false when there is
    // nothing to draw.
    bool bake()
    {
        ++m_Bakes;
        return m_Streams != nullptr;
    }
    // Readies the data of a batched system as soon as it registers.
    void prepareBatch() { ++m_BatchPreparations; }
    // Adds this system's particles to the batch drawn for all of them.
    void appendToBatch() { ++m_BatchAppends; }
    // Hands the material what it reads of the particles (their texture
    // tiles, their custom attribute).
    void prepareMaterial(video::CMaterial* material) { m_PreparedMaterial = material; }

    const boost::intrusive_ptr<video::CVertexStreams>& getVertexStreams() const { return m_Streams; }
    void setVertexStreams(const boost::intrusive_ptr<video::CVertexStreams>& streams) { m_Streams = streams; }
    const video::SIndexStream& getPrimitives() const { return m_Primitives; }
    void setPrimitives(const video::SIndexStream& primitives) { m_Primitives = primitives; }
    // What drawing answers: whether the particles were drawn.
    bool getResult() const { return m_Result; }
    void setResult(bool result) { m_Result = result; }

    // Where a run of batched systems stands; a node at the end of a run
    // closes the batch.
    u32 getBatchState() const { return m_BatchState; }
    void setBatchState(u32 state) { m_BatchState = state; }
    void setBatchEnd(u32 value, u32 state)
    {
        m_BatchEnd = value;
        m_BatchState = state;
    }
    u32 getBatchEnd() const { return m_BatchEnd; }

    u32 getBakeCount() const { return m_Bakes; }
    u32 getBatchPreparationCount() const { return m_BatchPreparations; }
    u32 getBatchAppendCount() const { return m_BatchAppends; }
    video::CMaterial* getPreparedMaterial() const { return m_PreparedMaterial; }

private:
    u32 m_State = 0;
    u32 m_LiveBlocks = 0;
    u32 m_FrameCount = 0;
    u32 m_Bakes = 0;
    u32 m_BatchPreparations = 0;
    u32 m_BatchAppends = 0;
    u32 m_BatchState = 0;
    u32 m_BatchEnd = 0;
    bool m_Result = true;
    video::CMaterial* m_PreparedMaterial = nullptr;
    boost::intrusive_ptr<video::CVertexStreams> m_Streams;
    video::SIndexStream m_Primitives;
};

}  // namespace tessel::collada::ps
