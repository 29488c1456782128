#include "tessel/collada/ps/CParticleSystemBufferManager.h"

#include <cstdarg>
#include <cstdio>

#include "tessel/collada/ps/IColladaParticleSystem.h"
#include "zkf/core/Assert.h"
#include "zkf/core/Thread.h"
#include "zkf/core/ThreadManager.h"

namespace tessel::collada::ps {

namespace {

CParticleSystemBufferManager sEngineBufferManager;
CParticleSystemBufferManager* sInstalledBufferManager = nullptr;

}  // namespace

CParticleSystemBufferManager& CParticleSystemBufferManager::getInstance()
{
    return sInstalledBufferManager != nullptr ? *sInstalledBufferManager : sEngineBufferManager;
}

CParticleSystemBufferManager* CParticleSystemBufferManager::setInstance(CParticleSystemBufferManager* manager)
{
    CParticleSystemBufferManager* previous = sInstalledBufferManager;
    sInstalledBufferManager = manager == &sEngineBufferManager ? nullptr : manager;
    return previous;
}

bool CParticleSystemBufferManager::isRenderingThread()
{
    return zkf::ThreadManager::GetInstance() == nullptr || zkf::Thread::IsMainThread();
}

void CParticleSystemBufferManager::record(const char* format, ...)
{
    char line[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // A game runs for hours: the record keeps the recent calls only.
    if (m_calls.size() >= MaxRecordedCalls) {
        m_calls.erase(m_calls.begin(), m_calls.begin() + MaxRecordedCalls / 2);
    }
    m_calls.emplace_back(line);
}

void CParticleSystemBufferManager::onFrame(f32 frameDurationMs)
{
    m_lastFrameDuration = frameDurationMs;
}

void CParticleSystemBufferManager::acquireSlot(IColladaParticleSystem& system, s32& slot)
{
    ZKF_ASSERT(isRenderingThread());
    const u32 format = system.vertexAttributes;
    size_t found = 0;
    while (found < m_slots.size() && m_slots[found].vertexAttributes != format) {
        ++found;
    }
    if (found == m_slots.size()) {
        m_slots.push_back(SSlot{format, 0, 0, 0});
    }
    ++m_slots[found].holders;
    slot = static_cast<s32>(found);
    record("acquireSlot %d", slot);
}

bool CParticleSystemBufferManager::releaseSlot(s32 slot)
{
    ZKF_ASSERT(isRenderingThread());
    record("releaseSlot %d", slot);
    if (!validSlot(slot)) {
        return false;
    }
    if (--m_slots[static_cast<size_t>(slot)].holders > 0) {
        return false;
    }
    m_slots.erase(m_slots.begin() + slot);
    return true;
}

bool CParticleSystemBufferManager::slotMatchesFormat(u32 vertexAttributes, s32 slot) const
{
    return validSlot(slot) && m_slots[static_cast<size_t>(slot)].vertexAttributes == vertexAttributes;
}

void CParticleSystemBufferManager::bindBuffers(s32 slot)
{
    ZKF_ASSERT(isRenderingThread());
    record("bindBuffers %d", slot);
}

void CParticleSystemBufferManager::registerSystem(s32 slot, s32 kind)
{
    ZKF_ASSERT(isRenderingThread());
    record("registerSystem %d %d", slot, kind);
    if (validSlot(slot)) {
        ++m_slots[static_cast<size_t>(slot)].registered;
    }
}

void CParticleSystemBufferManager::reserve(s32 slot, s32 particleCount, s32 verticesPerParticle, s32 indicesPerParticle)
{
    record("reserve %d %d %d %d", slot, particleCount, verticesPerParticle, indicesPerParticle);
}

s32 CParticleSystemBufferManager::getProcessedCount(s32 slot, s32 /*kind*/) const
{
    return validSlot(slot) ? m_slots[static_cast<size_t>(slot)].processed : 0;
}

void CParticleSystemBufferManager::mapBuffers(s32 slot, u32 flags)
{
    ZKF_ASSERT(isRenderingThread());
    record("mapBuffers %d %u", slot, flags);
}

video::CVertexStreams* CParticleSystemBufferManager::getCurrentStreams(s32 /*slot*/) const
{
    return nullptr;
}

video::SIndexStream* CParticleSystemBufferManager::getCurrentIndexStream(s32 /*slot*/) const
{
    return nullptr;
}

video::SMappedVertexStream* CParticleSystemBufferManager::getMappedPosition(s32 /*slot*/) const
{
    return nullptr;
}

video::SMappedVertexStream* CParticleSystemBufferManager::getMappedTexCoord(s32 /*slot*/) const
{
    return nullptr;
}

video::SMappedVertexStream* CParticleSystemBufferManager::getMappedColor(s32 /*slot*/) const
{
    return nullptr;
}

video::SMappedVertexStream* CParticleSystemBufferManager::getMappedNormal(s32 /*slot*/) const
{
    return nullptr;
}

video::SMappedVertexStream* CParticleSystemBufferManager::getMappedCustom(s32 /*slot*/) const
{
    return nullptr;
}

u16* CParticleSystemBufferManager::getMappedIndices(s32 /*slot*/) const
{
    return nullptr;
}

void CParticleSystemBufferManager::setSystemStart(s32 slot, s32 firstVertex, s32 firstIndex)
{
    record("setSystemStart %d %d %d", slot, firstVertex, firstIndex);
}

void CParticleSystemBufferManager::endSystemBake(s32 slot, s32 kind, video::CMaterial* const* /*material*/,
                                                 s32* /*batchToDraw*/, bool* closeBatch, bool wrote)
{
    ZKF_ASSERT(isRenderingThread());
    record("endSystemBake %d %d %d %d", slot, kind, closeBatch != nullptr && *closeBatch ? 1 : 0, wrote ? 1 : 0);
    if (!validSlot(slot)) {
        return;
    }
    SSlot& pool = m_slots[static_cast<size_t>(slot)];
    ++pool.processed;
    // Every registered system has baked: the count starts again for draws.
    if (pool.processed == pool.registered) {
        pool.processed = 0;
    }
}

void CParticleSystemBufferManager::drawNextBatch(s32 slot)
{
    ZKF_ASSERT(isRenderingThread());
    record("drawNextBatch %d", slot);
}

void CParticleSystemBufferManager::countDrawn(s32 slot, s32 kind)
{
    record("countDrawn %d %d", slot, kind);
    if (validSlot(slot)) {
        ++m_slots[static_cast<size_t>(slot)].processed;
    }
}

void CParticleSystemBufferManager::finishFrameIfDone(s32 slot, s32 kind)
{
    record("finishFrameIfDone %d %d", slot, kind);
    if (!validSlot(slot)) {
        return;
    }
    SSlot& pool = m_slots[static_cast<size_t>(slot)];
    if (pool.processed == pool.registered) {
        pool.processed = 0;
        pool.registered = 0;
    }
}

s32 CParticleSystemBufferManager::getSlotHolders(s32 slot) const
{
    return validSlot(slot) ? m_slots[static_cast<size_t>(slot)].holders : 0;
}

u32 CParticleSystemBufferManager::getSlotFormat(s32 slot) const
{
    return validSlot(slot) ? m_slots[static_cast<size_t>(slot)].vertexAttributes : 0;
}

s32 CParticleSystemBufferManager::getRegisteredCount(s32 slot) const
{
    return validSlot(slot) ? m_slots[static_cast<size_t>(slot)].registered : 0;
}

}  // namespace tessel::collada::ps
