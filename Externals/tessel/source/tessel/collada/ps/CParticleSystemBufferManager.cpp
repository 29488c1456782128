/*
 * Packs the particles of many systems into shared vertex and index buffers, one pool and buffer
 * set per vertex format. Per frame, systems register and reserve, update sizes the buffers,
 * endSystemBake cuts the baked data into batches by pool and material, and draws walk through the
 * batches until finishFrameIfDone clears the pool and flips to the other half. pools and
 * bufferSets run in parallel, so a slot number indexes both and entries must come and go together.
 * One open batch, held in pendingPool and pendingMaterial, spans the pools.
 */
#include "tessel/collada/ps/CParticleSystemBufferManager.h"

#include <algorithm>
#include <cmath>

#include "tessel/collada/ps/IColladaParticleSystem.h"
#include "tessel/collada/ps/IParticleSystemBaker.h"
#include "tessel/collada/ps/SParticleTextureSubstitution.h"
#include "tessel/core/matrix4.h"
#include "tessel/os/Printer.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SScopedDriverOption.h"
#include "zkf/core/Assert.h"
#include "zkf/core/Thread.h"
#include "zkf/core/ThreadManager.h"

namespace tessel::collada::ps {

namespace particlebuffers {

// An installed manager takes precedence over the engine's own; null brings that one back. The
// pointer does not own what it refers to.
CParticleSystemBufferManager* sInstalledBufferManager = nullptr;

// The capacity grown by half (each step truncated) until `need` fits. The
// sizes saturate at the largest 32-bit value instead of wrapping.
u32 grownCapacity(u32 capacity, u64 need)
{
    u64 grown = std::max<u64>(capacity, 1);
    // With growth by half, a capacity of 100 reaches a need of 200 through 150 and 225. The second
    // test ends the loop at saturation, where a larger need can no longer be met.
    while (grown < need && grown < 0xFFFFFFFFull) {
        grown = std::min<u64>(static_cast<u64>(static_cast<f64>(grown) * CParticleSystemBufferManager::GrowthFactor),
                              0xFFFFFFFFull);
    }
    return static_cast<u32>(grown);
}

u32 shrunkCapacity(u32 capacity, u32 floor)
{
    const auto shrunk =
        static_cast<u32>(static_cast<f64>(capacity) * static_cast<f64>(CParticleSystemBufferManager::ShrinkFactor));
    return std::max(floor, shrunk);
}

// Whether two systems' materials draw alike, so that their particles may
// share one draw call.
bool sameBatchKey(const video::CMaterial* a, const video::CMaterial* b)
{
    return scene::CSceneManager::areMaterialsDrawnAlike(a, b);
}

}  // namespace particlebuffers

CParticleSystemBufferManager::CParticleSystemBufferManager()
{
    pools.reserve(2);
    bufferSets.reserve(2);
}

CParticleSystemBufferManager::~CParticleSystemBufferManager() = default;

CParticleSystemBufferManager& CParticleSystemBufferManager::getInstance()
{
    if (particlebuffers::sInstalledBufferManager != nullptr) {
        return *particlebuffers::sInstalledBufferManager;
    }
    // Made on first use and never destroyed: its buffers must not outlive
    // the driver in a static destructor at exit.
    static CParticleSystemBufferManager* const engineManager = new CParticleSystemBufferManager;
    return *engineManager;
}

CParticleSystemBufferManager* CParticleSystemBufferManager::setInstance(CParticleSystemBufferManager* manager)
{
    CParticleSystemBufferManager* previous = particlebuffers::sInstalledBufferManager;
    particlebuffers::sInstalledBufferManager = manager;
    return previous;
}

bool CParticleSystemBufferManager::isRenderingThread()
{
    return zkf::ThreadManager::GetInstance() == nullptr || zkf::Thread::IsMainThread();
}

// ---- Sizing ----

void CParticleSystemBufferManager::update(f32 frameMs)
{
    // A NaN added to the shrink timer would stay there and make its comparison fail from then on,
    // so odd frame times count as zero.
    if (!std::isfinite(frameMs) || frameMs < 0.0f) {
        frameMs = 0.0f;
    }
    for (size_t i = 0; i < pools.size(); ++i) {
        SParticleBufferPool& pool = pools[i];
        const CParticleBufferSet& set = bufferSets[i];
        // A pool without requests keeps both its size and its timer, so an idle frame neither
        // shrinks it nor brings a shrink nearer.
        if (pool.requestedVertices == 0 || pool.requestedIndices == 0 || set.vertexStride <= 0) {
            continue;
        }
        const auto stride = static_cast<u64>(set.vertexStride);
        // Vertices past what 16-bit indices reach are never baked, so the
        // buffer need not hold them.
        const u64 needV = std::min<u64>(stride * pool.requestedVertices, stride * MaxPoolVertices);
        s32 state = ResizeNone;
        // Capacities are in bytes: 1000 vertices at a stride of 24 need 24000. Growth does not
        // wait, because admitsSystem turns away a system that does not fit.
        if (needV > pool.vertexCapacity) {
            pool.vertexCapacity = particlebuffers::grownCapacity(pool.vertexCapacity, needV);
            state = ResizeGrew;
        } else if (static_cast<f64>(needV) < static_cast<f64>(pool.vertexCapacity) * 0.5) {
            // Shrinking waits until the time spent below half use adds up to the delay. The timer
            // is cleared by a resize, and a frame with higher need in between merely pauses it.
            if (pool.shrinkTimer >= ShrinkDelayMs) {
                pool.vertexCapacity =
                    particlebuffers::shrunkCapacity(pool.vertexCapacity, SParticleBufferPool::FirstVertexCapacity);
                state = ResizeShrank;
            } else {
                pool.shrinkTimer += frameMs;
            }
        }
        const u64 needI = 2ull * pool.requestedIndices;
        if (needI > pool.indexCapacity) {
            pool.indexCapacity = particlebuffers::grownCapacity(pool.indexCapacity, needI);
            state = ResizeGrew;
        } else if (static_cast<f64>(needI) < static_cast<f64>(pool.indexCapacity) * 0.5 && state == ResizeShrank) {
            // Indices have no timer of their own and shrink just in a pass that shrank the
            // vertices.
            pool.indexCapacity =
                particlebuffers::shrunkCapacity(pool.indexCapacity, SParticleBufferPool::FirstIndexCapacity);
        } else if (state == ResizeNone) {
            continue;
        }
        lastResizeState = state;
        pool.shrinkTimer = 0.0f;
        resizePool(i);
    }
}

void CParticleSystemBufferManager::resizePool(size_t index)
{
    CParticleBufferSet& set = bufferSets[index];
    set.resizeBuffers(pools[index].vertexCapacity, pools[index].indexCapacity);
    set.bindBuffers();
}

s32 CParticleSystemBufferManager::readLastResizeState()
{
    // Reading clears the state. When one update resizes several pools, the last of them is what
    // gets reported.
    const s32 state = lastResizeState;
    lastResizeState = ResizeNone;
    return state;
}

// ---- Slots ----

void CParticleSystemBufferManager::acquireSlot(IColladaParticleSystem& system, s32& slot)
{
    ZKF_ASSERT(isRenderingThread());
    if (driver == nullptr) {
        driver = system.driver;
    }
    const u32 format = system.vertexAttributes;
    // Formats must match exactly, since a pool's data shares one stride. If none matches, found
    // ends at the old size, which is the index of the entry added below.
    size_t found = 0;
    while (found < bufferSets.size() && bufferSets[found].vertexAttributes != format) {
        ++found;
    }
    if (found < bufferSets.size()) {
        bufferSets[found].unmapBothHalves();
    } else {
        bufferSets.emplace_back(driver);
        pools.emplace_back();
        // References are taken after both additions, because growing a vector can move its
        // elements.
        CParticleBufferSet& set = bufferSets.back();
        SParticleBufferPool& pool = pools.back();
        set.createBuffers(format);
        // The first sizes cover the system's whole budget at once.
        if (system.baker != nullptr) {
            // For 500 particles of 4 vertices and 6 indices at a stride of 24, this asks for 48000
            // vertex bytes and 6000 index bytes before the growth steps. Negative counts become
            // zero, or the unsigned products would turn huge.
            const auto maximum = static_cast<u64>(std::max(system.maxParticles, 0));
            const u64 vertices = std::min<u64>(
                maximum * static_cast<u64>(std::max(system.baker->verticesPerParticle(), 0)), MaxPoolVertices);
            const u64 indices = maximum * static_cast<u64>(std::max(system.baker->indicesPerParticle(), 0));
            const u64 stride = set.vertexStride > 0 ? static_cast<u64>(set.vertexStride) : 0;
            pool.vertexCapacity = particlebuffers::grownCapacity(pool.vertexCapacity, stride * vertices);
            pool.indexCapacity = particlebuffers::grownCapacity(pool.indexCapacity, 2 * indices);
        }
        resizePool(bufferSets.size() - 1);
    }
    ++pools[found].systemCount;
    slot = static_cast<s32>(found);
}

bool CParticleSystemBufferManager::releaseSlot(s32 slot)
{
    ZKF_ASSERT(isRenderingThread());
    if (!validSlot(slot)) {
        return false;
    }
    const auto index = static_cast<size_t>(slot);
    bufferSets[index].unmapBothHalves();
    // The pool stays while another system holds it; true is returned just when the pool itself
    // went.
    if (--pools[index].systemCount > 0) {
        return false;
    }
    // Erasing moves later pools down: without slot 1, the former slot 2 becomes 1. Slot numbers
    // that systems keep above the erased one must go down as well, and the true result tells the
    // caller that a pool went.
    pools.erase(pools.begin() + slot);
    bufferSets.erase(bufferSets.begin() + slot);
    // A batch left open in the erased pool has nothing left to draw, and one
    // of a later pool moves down with it.
    if (pendingPool == slot) {
        pendingPool = -1;
        pendingMaterial = nullptr;
    } else if (pendingPool > slot) {
        --pendingPool;
    }
    // The driver may be replaced (a new device) once no buffer of it is left.
    if (pools.empty()) {
        driver = nullptr;
    }
    return true;
}

bool CParticleSystemBufferManager::slotMatchesFormat(u32 vertexAttributes, s32 slot) const
{
    return validSlot(slot) && bufferSets[static_cast<size_t>(slot)].vertexAttributes == vertexAttributes;
}

void CParticleSystemBufferManager::bindBuffers(s32 slot)
{
    ZKF_ASSERT(isRenderingThread());
    if (validSlot(slot)) {
        bufferSets[static_cast<size_t>(slot)].bindBuffers();
    }
}

// ---- Registration ----

void CParticleSystemBufferManager::registerSystem(s32 slot, s32 /*kind*/)
{
    ZKF_ASSERT(isRenderingThread());
    if (validSlot(slot)) {
        // Sets the number of bakes, and later of draws, that allProcessed waits for; a registered
        // system that never reports keeps the pool's frame open.
        ++pools[static_cast<size_t>(slot)].registeredCount;
    }
}

void CParticleSystemBufferManager::reserve(s32 slot, s32 particleCount, s32 verticesPerParticle, s32 indicesPerParticle)
{
    if (!validSlot(slot) || particleCount <= 0) {
        return;
    }
    SParticleBufferPool& pool = pools[static_cast<size_t>(slot)];
    const auto count = static_cast<u64>(particleCount);
    // Requests add up over the systems until the frame ends: two systems of 100 quads with 6
    // indices each ask for 800 vertices and 1200 indices. The 64-bit sums are capped below, so an
    // overflow cannot wrap to a small request.
    const u64 vertices = pool.requestedVertices + count * static_cast<u64>(std::max(verticesPerParticle, 0));
    const u64 indices = pool.requestedIndices + count * static_cast<u64>(std::max(indicesPerParticle, 0));
    pool.requestedVertices = static_cast<u32>(std::min<u64>(vertices, 0xFFFFFFFFull));
    pool.requestedIndices = static_cast<u32>(std::min<u64>(indices, 0xFFFFFFFFull));
}

// ---- Baking ----

s32 CParticleSystemBufferManager::getProcessedCount(s32 slot, s32 /*kind*/) const
{
    return validSlot(slot) ? pools[static_cast<size_t>(slot)].processedCount : 0;
}

void CParticleSystemBufferManager::mapBuffers(s32 slot, u32 flags)
{
    ZKF_ASSERT(isRenderingThread());
    if (validSlot(slot)) {
        bufferSets[static_cast<size_t>(slot)].mapBuffers(flags);
    }
}

video::CVertexStreams* CParticleSystemBufferManager::getCurrentStreams(s32 slot) const
{
    if (!validSlot(slot)) {
        return nullptr;
    }
    const CParticleBufferSet& set = bufferSets[static_cast<size_t>(slot)];
    return set.vertexStreams[set.current].get();
}

video::SIndexStream* CParticleSystemBufferManager::getCurrentIndexStream(s32 slot) const
{
    if (!validSlot(slot)) {
        return nullptr;
    }
    // The render data moves the stream's count as it bakes.
    auto& set = const_cast<CParticleBufferSet&>(bufferSets[static_cast<size_t>(slot)]);
    // The address lies in the set, so adding or removing a slot may invalidate it, and after a
    // flip it belongs to the half not in use.
    return &set.indexStreams[set.current];
}

video::SMappedVertexStream* CParticleSystemBufferManager::getMappedPosition(s32 slot) const
{
    const CParticleBufferSet* set = getBufferSet(slot);
    return set != nullptr ? set->mappedPosition[set->current].get() : nullptr;
}

video::SMappedVertexStream* CParticleSystemBufferManager::getMappedTexCoord(s32 slot) const
{
    const CParticleBufferSet* set = getBufferSet(slot);
    return set != nullptr ? set->mappedTexCoord[set->current].get() : nullptr;
}

video::SMappedVertexStream* CParticleSystemBufferManager::getMappedColor(s32 slot) const
{
    const CParticleBufferSet* set = getBufferSet(slot);
    return set != nullptr ? set->mappedColor[set->current].get() : nullptr;
}

video::SMappedVertexStream* CParticleSystemBufferManager::getMappedNormal(s32 slot) const
{
    const CParticleBufferSet* set = getBufferSet(slot);
    return set != nullptr ? set->mappedNormal[set->current].get() : nullptr;
}

video::SMappedVertexStream* CParticleSystemBufferManager::getMappedCustom(s32 slot) const
{
    const CParticleBufferSet* set = getBufferSet(slot);
    return set != nullptr ? set->mappedCustom[set->current].get() : nullptr;
}

u16* CParticleSystemBufferManager::getMappedIndices(s32 slot) const
{
    const CParticleBufferSet* set = getBufferSet(slot);
    return set != nullptr ? set->mappedIndices[set->current] : nullptr;
}

bool CParticleSystemBufferManager::admitsSystem(s32 slot, u32 vertexCount, u32 indexCount)
{
    if (!validSlot(slot)) {
        return false;
    }
    const CParticleBufferSet& set = bufferSets[static_cast<size_t>(slot)];
    if (!set.hasBuffers() || set.vertexStride <= 0) {
        return false;
    }
    const video::CVertexStreams& streams = *set.vertexStreams[set.current];
    const video::SIndexStream& indices = set.indexStreams[set.current];
    const video::IBuffer* vertexBuffer = streams.getStreams()[0].Buffer.get();
    // The room is that of the real buffer, not the pool's planned capacity. With 4800 bytes at a
    // stride of 24 there are 200 vertices; after 190 written, a system of 12 would end at 202 and
    // is refused as a whole.
    const u64 vertexRoom = std::min<u64>(
        MaxPoolVertices, vertexBuffer != nullptr ? vertexBuffer->getSize() / static_cast<u32>(set.vertexStride) : 0);
    const u64 indexRoom = indices.Buffer->getSize() / 2;
    const u64 endVertex = static_cast<u64>(streams.getVertexCount()) + vertexCount;
    const u64 endIndex = static_cast<u64>(indices.IndexCount) + indexCount;
    if (endVertex <= vertexRoom && endIndex <= indexRoom) {
        return true;
    }
    // Warns once, or an overfull pool could fill the log frame after frame.
    if (!m_WarnedOverflow) {
        m_WarnedOverflow = true;
        os::Printer::logf(ELL_WARNING,
                          "particle system not drawn: its %u vertices and %u indices do not fit after vertex %u and "
                          "index %u of shared particle buffer %d (room for %llu vertices and %llu indices)",
                          vertexCount, indexCount, streams.getVertexCount(), indices.IndexCount, slot,
                          static_cast<unsigned long long>(vertexRoom), static_cast<unsigned long long>(indexRoom));
    }
    return false;
}

void CParticleSystemBufferManager::setSystemStart(s32 slot, s32 firstVertex, s32 firstIndex)
{
    if (!validSlot(slot)) {
        return;
    }
    SParticleBufferPool& pool = pools[static_cast<size_t>(slot)];
    // endSystemBake ends the previous batch just before these positions, so they must be set
    // before it is called for the system.
    pool.systemFirstVertex = firstVertex;
    pool.systemFirstIndex = firstIndex;
}

void CParticleSystemBufferManager::cutBatch(s32 pool, s32 lastVertex, s32 lastIndex, video::CMaterial* material)
{
    // The three lists stay equal in length, one entry per batch. Ends are inclusive and a batch
    // starts after the one before: vertex ends 79 and 199 mean 0 to 79 and 80 to 199.
    SParticleBufferPool& p = pools[static_cast<size_t>(pool)];
    p.batchLastVertex.push_back(lastVertex);
    p.batchLastIndex.push_back(lastIndex);
    p.batchMaterial.emplace_back(material);
}

void CParticleSystemBufferManager::endOf(s32 pool, s32& lastVertex, s32& lastIndex) const
{
    const CParticleBufferSet& set = bufferSets[static_cast<size_t>(pool)];
    const video::CVertexStreams* streams = set.vertexStreams[set.current].get();
    // Inclusive ends: 40 vertices give 39, and an empty stream gives -1, which endSystemBake tests
    // before it cuts another pool's batch.
    lastVertex = streams != nullptr ? static_cast<s32>(streams->getVertexCount()) - 1 : -1;
    lastIndex = static_cast<s32>(set.indexStreams[set.current].IndexCount) - 1;
}

bool CParticleSystemBufferManager::allProcessed(s32 pool) const
{
    const SParticleBufferPool& p = pools[static_cast<size_t>(pool)];
    // Also true for a pool with nothing registered, where both counts are zero.
    return p.registeredCount == p.processedCount;
}

// Counts the system as baked and decides whether the open batch goes on. batchToDraw receives the
// pool whose earlier batch has ended, or -1 if the batch continues; some paths leave it alone, so
// the caller must set it first. closeBatch asks for the batch to be closed, and comes back true
// when a batch of this slot was cut at the end of its data.
void CParticleSystemBufferManager::endSystemBake(s32 slot, s32 /*kind*/, video::CMaterial* const* material,
                                                 s32* batchToDraw, bool* closeBatch, bool wrote)
{
    ZKF_ASSERT(isRenderingThread());
    if (!validSlot(slot) || batchToDraw == nullptr || closeBatch == nullptr) {
        return;
    }
    const s32 p = slot;
    video::CMaterial* const m = material != nullptr ? *material : nullptr;
    bool& close = *closeBatch;
    ++pools[static_cast<size_t>(p)].processedCount;
    s32 v = -1;
    s32 i = -1;
    if (wrote) {
        if (pendingPool == -1) {
            pendingPool = p;
            pendingMaterial = m;
        }
        if (pendingPool != p) {
            // Another pool's batch ends where its data ends; this system draws it.
            endOf(pendingPool, v, i);
            if (v != -1) {
                cutBatch(pendingPool, v, i, pendingMaterial.get());
                *batchToDraw = pendingPool;
            }
            pendingPool = p;
            pendingMaterial = m;
        } else if (!particlebuffers::sameBatchKey(pendingMaterial.get(), m)) {
            // The open batch ends where this system's data starts.
            const SParticleBufferPool& pool = pools[static_cast<size_t>(p)];
            // A system that starts at vertex 80 and index 120 ends the open batch at 79 and 119.
            // The cut must use the old material before the new one replaces it.
            v = pool.systemFirstVertex - 1;
            i = pool.systemFirstIndex - 1;
            if (v != -1) {
                cutBatch(p, v, i, pendingMaterial.get());
                *batchToDraw = p;
                pendingMaterial = m;
            }
        } else {
            *batchToDraw = -1;
        }
        if (close || allProcessed(p)) {
            // Runs after the tests above, so one call can end two batches: a system with vertices
            // 80 to 119 and a new material cuts at 79 and, if it is the last, again at 119.
            endOf(p, v, i);
            cutBatch(p, v, i, m);
            close = true;
            pendingPool = -1;
            pendingMaterial = nullptr;
        }
    } else if (close) {
        // Nothing was written, but the data of earlier systems still needs its end.
        if (pendingPool == p) {
            endOf(p, v, i);
            cutBatch(p, v, i, pendingMaterial.get());
            pendingPool = -1;
            pendingMaterial = nullptr;
        } else if (pendingPool == -1) {
            close = false;
        } else if (allProcessed(pendingPool)) {
            close = false;
        } else {
            // The open batch lies in another pool: it is handed over through batchToDraw, and
            // close goes back to false because no batch of this slot ended.
            endOf(pendingPool, v, i);
            if (v != -1) {
                cutBatch(pendingPool, v, i, pendingMaterial.get());
                *batchToDraw = pendingPool;
            }
            pendingPool = -1;
            pendingMaterial = nullptr;
            close = false;
        }
    } else if (allProcessed(p) && pendingPool == p) {
        // The last registered system wrote nothing. No later bake would close the batch of those
        // before it, so it ends here.
        endOf(p, v, i);
        cutBatch(p, v, i, pendingMaterial.get());
        close = true;
        pendingPool = -1;
        pendingMaterial = nullptr;
    }
    if (allProcessed(p)) {
        // Every registered system has baked: the data is complete, and the
        // count starts again for the draws.
        bufferSets[static_cast<size_t>(p)].unmapBuffers();
        pools[static_cast<size_t>(p)].processedCount = 0;
    }
}

// ---- Drawing ----

void CParticleSystemBufferManager::drawNextBatch(s32 slot)
{
    ZKF_ASSERT(isRenderingThread());
    if (!validSlot(slot)) {
        return;
    }
    SParticleBufferPool& pool = pools[static_cast<size_t>(slot)];
    CParticleBufferSet& set = bufferSets[static_cast<size_t>(slot)];
    const auto n = static_cast<size_t>(pool.batchesDrawn);
    // A draw asked for past the batches cut has nothing to draw.
    if (n >= pool.batchLastVertex.size()) {
        return;
    }
    const s32 firstVertex = n == 0 ? 0 : pool.batchLastVertex[n - 1] + 1;
    const s32 lastVertex = pool.batchLastVertex[n];
    const s32 firstIndex = n == 0 ? 0 : pool.batchLastIndex[n - 1] + 1;
    const s32 lastIndex = pool.batchLastIndex[n];
    const boost::intrusive_ptr<video::CMaterial> material = pool.batchMaterial[n];
    // Counted before the checks, so that a batch that cannot be drawn is used up and the next call
    // moves on.
    ++pool.batchesDrawn;
    video::IVideoDriver* const drawer = set.driver;
    if (drawer == nullptr || !set.hasBuffers() || lastIndex < firstIndex || lastVertex < firstVertex) {
        return;
    }
    // Systems after this batch may still be writing the half: the written
    // part reaches the host buffer before the draw, and the writing goes on
    // in the same client memory afterwards.
    const bool wasMapped = set.mapped[set.current];
    if (wasMapped) {
        set.unmapBuffers();
    }
    video::SIndexStream& indices = set.indexStreams[set.current];
    const video::SIndexStream saved = indices;
    // The offset is in bytes, and the end vertex is one past the last: indices 120 to 179 give
    // offset 240 and count 60.
    indices.Offset = 2 * static_cast<u32>(firstIndex);
    indices.IndexCount = static_cast<u32>(lastIndex - firstIndex + 1);
    indices.FirstVertex = static_cast<u32>(firstVertex);
    indices.EndVertex = static_cast<u32>(lastVertex) + 1;
    {
        // The driver's own batching would copy what is already one batch.
        const video::SScopedDriverOption noDynamicBatching(drawer, video::EDO_DYNAMIC_BATCHING, false);
        const SParticleTextureSubstitution substitution(material.get());
        // Particle vertices are in world space already.
        drawer->setTransform(video::ETS_WORLD, core::IdentityMatrix);
        drawer->setMaterial(material, nullptr);
        drawer->draw(set.vertexStreams[set.current], indices);
    }
    // Baking goes on from these counts, and admitsSystem and endOf read them, so the draw's range
    // must not stay behind.
    indices.Offset = saved.Offset;
    indices.IndexCount = saved.IndexCount;
    indices.FirstVertex = saved.FirstVertex;
    indices.EndVertex = saved.EndVertex;
    if (wasMapped) {
        set.mapBuffers(set.mapFlags);
    }
}

void CParticleSystemBufferManager::countDrawn(s32 slot, s32 /*kind*/)
{
    if (validSlot(slot)) {
        // Second use of the counter, after endSystemBake has reset it; finishFrameIfDone waits
        // until it reaches the registered count.
        ++pools[static_cast<size_t>(slot)].processedCount;
    }
}

void CParticleSystemBufferManager::finishFrameIfDone(s32 slot, s32 /*kind*/)
{
    if (!validSlot(slot) || !allProcessed(slot)) {
        return;
    }
    SParticleBufferPool& pool = pools[static_cast<size_t>(slot)];
    // Batches, requests and counts start empty for the next frame; old batches left here would be
    // drawn again over new data.
    pool.batchLastVertex.clear();
    pool.batchLastIndex.clear();
    pool.batchMaterial.clear();
    pool.requestedVertices = 0;
    pool.requestedIndices = 0;
    pool.batchesDrawn = 0;
    pool.systemFirstVertex = 0;
    pool.systemFirstIndex = 0;
    pool.processedCount = 0;
    pool.registeredCount = 0;
    // The next frame writes to the other half, as the driver may still be reading this one.
    bufferSets[static_cast<size_t>(slot)].flip();
}

// ---- Inspection ----

s32 CParticleSystemBufferManager::getSlotHolders(s32 slot) const
{
    return validSlot(slot) ? pools[static_cast<size_t>(slot)].systemCount : 0;
}

u32 CParticleSystemBufferManager::getSlotFormat(s32 slot) const
{
    return validSlot(slot) ? bufferSets[static_cast<size_t>(slot)].vertexAttributes : 0;
}

s32 CParticleSystemBufferManager::getRegisteredCount(s32 slot) const
{
    return validSlot(slot) ? pools[static_cast<size_t>(slot)].registeredCount : 0;
}

const SParticleBufferPool* CParticleSystemBufferManager::getPool(s32 slot) const
{
    // Points into the vector: it must not be kept across acquireSlot or releaseSlot, which may
    // move the pools. The buffer set getter below has the same limit.
    return validSlot(slot) ? &pools[static_cast<size_t>(slot)] : nullptr;
}

const CParticleBufferSet* CParticleSystemBufferManager::getBufferSet(s32 slot) const
{
    return validSlot(slot) ? &bufferSets[static_cast<size_t>(slot)] : nullptr;
}

}  // namespace tessel::collada::ps
