#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/ps/CParticleBufferSet.h"
#include "tessel/collada/ps/SParticleBufferPool.h"
#include "tessel/core/tessel_types.h"

namespace tessel::video {
class CMaterial;
class CVertexStreams;
class IVideoDriver;
class SMappedVertexStream;
struct SIndexStream;
}  // namespace tessel::video

namespace tessel::collada::ps {

class IColladaParticleSystem;

// The shared buffers of the particle systems that batch: all systems of one
// vertex format append their vertices and indices to one pair of buffers
// (a pool, addressed by slot), which are sized per frame, cut into batches
// wherever the material's render state changes and drawn with one call per
// batch. Every buffer exists twice and the halves alternate per frame.
//
// The engine's manager is made on first use and lives for the process.
// Another manager can be installed in its place (a test double, or a
// manager of a test's own). Every operation belongs to the rendering thread
// (see isRenderingThread); nothing here is locked.
class CParticleSystemBufferManager {
public:
    // A pool's capacities grow by half whenever a frame's reservation does
    // not fit, and shrink by a third only after the reservation has stayed
    // below half of the vertex buffer for this many milliseconds of frames.
    static constexpr f32 ShrinkDelayMs = 10000.0f;
    static constexpr f32 GrowthFactor = 1.5f;
    static constexpr f32 ShrinkFactor = 0.6666667f;
    // 16-bit indices reach this many vertices of one pool in one frame.
    static constexpr u32 MaxPoolVertices = 65536;
    // Values of lastResizeState.
    static constexpr s32 ResizeShrank = 0;
    static constexpr s32 ResizeNone = 1;
    static constexpr s32 ResizeGrew = 2;

    CParticleSystemBufferManager();
    virtual ~CParticleSystemBufferManager();
    CParticleSystemBufferManager(const CParticleSystemBufferManager&) = delete;
    CParticleSystemBufferManager& operator=(const CParticleSystemBufferManager&) = delete;

    // The installed manager; the engine's own when none was installed.
    static CParticleSystemBufferManager& getInstance();
    // Installs `manager` (null restores the engine's own); returns the one
    // it replaces. Main thread only.
    static CParticleSystemBufferManager* setInstance(CParticleSystemBufferManager* manager);

    // The thread that owns the graphics context: the framework's main
    // thread, or any thread while no framework thread manager runs (tools
    // and tests without one).
    static bool isRenderingThread();

    // Sizes every pool for the frame's reservations; a frame time that is
    // not a finite, non-negative number counts as 0.
    virtual void update(f32 frameMs);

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
    // Whether `vertexCount` vertices and `indexCount` indices may follow
    // what the current half holds: they must fit the buffers and stay
    // within what 16-bit indices reach, or they would wrap onto other
    // systems' vertices. A refusal is logged once per manager.
    virtual bool admitsSystem(s32 slot, u32 vertexCount, u32 indexCount);
    virtual void setSystemStart(s32 slot, s32 firstVertex, s32 firstIndex);
    // The batching decision after one system baked: `batchToDraw` receives
    // a pool whose batch the system must draw, `closeBatch` whether it
    // closes (and draws) its own.
    virtual void endSystemBake(s32 slot, s32 kind, video::CMaterial* const* material, s32* batchToDraw,
                               bool* closeBatch, bool wrote);

    // ---- Drawing ----
    virtual void drawNextBatch(s32 slot);
    virtual void countDrawn(s32 slot, s32 kind);
    virtual void finishFrameIfDone(s32 slot, s32 kind);

    // ---- Statistics ----
    // 0 a pool shrank, 1 no change, 2 a pool grew, as the last resize left it.
    s32 getLastResizeState() const { return lastResizeState; }
    void setLastResizeState(s32 state) { lastResizeState = state; }
    // The statistics display's read: the state, which then starts again at 1.
    s32 readLastResizeState();

    // ---- Inspection ----
    s32 getSlotCount() const { return static_cast<s32>(pools.size()); }
    s32 getSlotHolders(s32 slot) const;
    u32 getSlotFormat(s32 slot) const;
    s32 getRegisteredCount(s32 slot) const;
    // Null for a slot that does not exist.
    const SParticleBufferPool* getPool(s32 slot) const;
    const CParticleBufferSet* getBufferSet(s32 slot) const;
    video::IVideoDriver* getDriver() const { return driver; }
    s32 getPendingPool() const { return pendingPool; }

private:
    bool validSlot(s32 slot) const { return slot >= 0 && static_cast<size_t>(slot) < pools.size(); }
    // Appends a batch of `pool` ending at (vertex, index).
    void cutBatch(s32 pool, s32 lastVertex, s32 lastIndex, video::CMaterial* material);
    // The last vertex and index the pool's current half holds (-1 when empty).
    void endOf(s32 pool, s32& lastVertex, s32& lastIndex) const;
    bool allProcessed(s32 pool) const;
    void resizePool(size_t index);

    std::vector<SParticleBufferPool> pools;
    std::vector<CParticleBufferSet> bufferSets;
    video::IVideoDriver* driver = nullptr;
    s32 pendingPool = -1;
    boost::intrusive_ptr<video::CMaterial> pendingMaterial;
    s32 lastResizeState = ResizeNone;
    bool m_WarnedOverflow = false;
};

}  // namespace tessel::collada::ps
