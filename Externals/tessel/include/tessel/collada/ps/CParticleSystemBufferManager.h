#pragma once

#include <string>
#include <vector>

#include "tessel/core/tessel_types.h"

namespace tessel::video {
class CMaterial;
class CVertexStreams;
class SMappedVertexStream;
struct SIndexStream;
}  // namespace tessel::video

namespace tessel::collada::ps {

class IColladaParticleSystem;

// Sizes the particle systems' shared buffers for each frame and lends them
// to the systems that batch: one pool per vertex format, addressed by slot.
// Scene managers hand it the frame duration after every registration.
//
// Until the shared buffers exist the engine's own manager is a stand-in: it
// keeps the slots (one per vertex format, with the number of systems that
// hold each) and records every call, but lends no buffers, so a batching
// system bakes nothing. Another manager can be installed in its place (a
// test double).
//
// Every operation belongs to the rendering thread (see isRenderingThread).
class CParticleSystemBufferManager {
public:
    virtual ~CParticleSystemBufferManager() = default;

    // The installed manager; the engine's own when none was installed.
    static CParticleSystemBufferManager& getInstance();
    // Installs `manager` (null restores the engine's own); returns the one
    // it replaces. Main thread only.
    static CParticleSystemBufferManager* setInstance(CParticleSystemBufferManager* manager);

    // The thread that owns the graphics context: the framework's main
    // thread, or any thread while no framework thread manager runs (tools
    // and tests without one).
    static bool isRenderingThread();

    virtual void onFrame(f32 frameDurationMs);
    f32 getLastFrameDuration() const { return m_lastFrameDuration; }

    // ---- Slots ----
    // The slot of the system's vertex format, made when none serves it;
    // always succeeds.
    virtual void acquireSlot(IColladaParticleSystem& system, s32& slot);
    // One holder less; true when the pool was erased (later slots moved
    // down by one, which the caller tells the particle systems).
    virtual bool releaseSlot(s32 slot);
    virtual bool slotMatchesFormat(u32 vertexAttributes, s32 slot) const;
    virtual void bindBuffers(s32 slot);

    // ---- Registration and sizing ----
    virtual void registerSystem(s32 slot, s32 kind);
    virtual void reserve(s32 slot, s32 particleCount, s32 verticesPerParticle, s32 indicesPerParticle);

    // ---- Baking ----
    virtual s32 getProcessedCount(s32 slot, s32 kind) const;
    virtual void mapBuffers(s32 slot, u32 flags);
    // The current half's vertex streams and index stream; null while the
    // pool has no buffers.
    virtual video::CVertexStreams* getCurrentStreams(s32 slot) const;
    virtual video::SIndexStream* getCurrentIndexStream(s32 slot) const;
    // Write cursors of the mapped current half; null for an attribute the
    // format lacks or a half that is not mapped.
    virtual video::SMappedVertexStream* getMappedPosition(s32 slot) const;
    virtual video::SMappedVertexStream* getMappedTexCoord(s32 slot) const;
    virtual video::SMappedVertexStream* getMappedColor(s32 slot) const;
    virtual video::SMappedVertexStream* getMappedNormal(s32 slot) const;
    virtual video::SMappedVertexStream* getMappedCustom(s32 slot) const;
    virtual u16* getMappedIndices(s32 slot) const;
    virtual void setSystemStart(s32 slot, s32 firstVertex, s32 firstIndex);
    // The batching decision after one system baked: `batchToDraw` receives
    // a pool whose batch the system must draw, `closeBatch` whether it
    // closes its own.
    virtual void endSystemBake(s32 slot, s32 kind, video::CMaterial* const* material, s32* batchToDraw,
                               bool* closeBatch, bool wrote);

    // ---- Drawing ----
    virtual void drawNextBatch(s32 slot);
    virtual void countDrawn(s32 slot, s32 kind);
    virtual void finishFrameIfDone(s32 slot, s32 kind);

    // ---- The stand-in's record ----
    // Calls in order, each as its name and its arguments ("reserve 0 100 4 6").
    const std::vector<std::string>& getCalls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    // Slots held, and the systems holding each.
    s32 getSlotCount() const { return static_cast<s32>(m_slots.size()); }
    s32 getSlotHolders(s32 slot) const;
    u32 getSlotFormat(s32 slot) const;
    s32 getRegisteredCount(s32 slot) const;

protected:
    void record(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    static constexpr size_t MaxRecordedCalls = 4096;
    struct SSlot {
        u32 vertexAttributes = 0;
        s32 holders = 0;
        s32 registered = 0;
        s32 processed = 0;
    };
    bool validSlot(s32 slot) const { return slot >= 0 && static_cast<size_t>(slot) < m_slots.size(); }

    f32 m_lastFrameDuration = 0.0f;
    std::vector<SSlot> m_slots;
    std::vector<std::string> m_calls;
};

}  // namespace tessel::collada::ps
