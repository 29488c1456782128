/*
 * Turns the live particles into drawable geometry. applyRenderData fades, bounds and sorts them;
 * then beginRender, bake and endRender fill and give back the system's own buffers, or bake
 * appends to a pool shared with other systems, which finishSharedBake and drawSharedBatches close
 * and draw. initialize picks the baker and the driver and must come before these. Release and
 * capacity changes asked for off the rendering thread are noted as flags and carried out by the
 * next beginRender.
 */
#include <algorithm>
#include <cmath>

#include "tessel/collada/ps/CParticleModels.h"
#include "tessel/collada/ps/CParticleSystemBillboardBaker.h"
#include "tessel/collada/ps/CParticleSystemBufferManager.h"
#include "tessel/collada/ps/CParticleSystemGeometryBaker.h"
#include "tessel/collada/ps/CParticleSystemManager.h"
#include "tessel/collada/ps/CParticleSystemStripBaker.h"
#include "tessel/collada/ps/IColladaParticleSystem.h"
#include "tessel/debugger/EngineProfilerCategories.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SMappedVertexStream.h"
#include "zkf/core/Assert.h"
#include "zkf/core/ProfilerScope.h"

namespace tessel::collada::ps {

namespace {

zkf::debugger::ProfilerCategory& renderDataCategory()
{
    return debugger::getProfilerCategory(debugger::EPC_SCENE_PARTICLE_SYSTEM);
}

// The driver feature word's bit for buffers mapped without synchronising.
constexpr u32 RenderDataUnsynchronisedMapFeature = 0x200;
constexpr u32 RenderDataNormalBit = 1u << 15;

}  // namespace

CParticleRenderDataModel::CParticleRenderDataModel()
{
    // Triangles without indices until a baker's setup says otherwise.
    primitiveStream.IndexType = video::EIT_NONE;
    primitiveStream.PrimitiveType = video::EPT_TRIANGLES;
}

CParticleRenderDataModel::~CParticleRenderDataModel()
{
    // A system dies on the thread that drops its node; its GPU work is due
    // now whatever that thread is.
    releaseBuffersNow();
    delete baker;
    baker = nullptr;
}

void CParticleRenderDataModel::applyRenderData()
{
    const zkf::debugger::ProfilerScope scope("[Tessel] ps - applyRenderData", nullptr, renderDataCategory());
    if (particles.empty()) {
        return;
    }
    core::vector3df camera(0.0f, 0.0f, 0.0f);
    if (viewMatrix != nullptr) {
        const core::matrix4& v = *viewMatrix;
        // The view's translation is the camera position turned and negated, so both are undone
        // here. For a view without rotation and with -5 in v[12], the camera is at X = 5.
        const core::vector3df t(-v[12], -v[13], -v[14]);
        // The inverse rotation of the view is its transpose.
        camera = core::vector3df(v[0] * t.X + v[1] * t.Y + v[2] * t.Z, v[4] * t.X + v[5] * t.Y + v[6] * t.Z,
                                 v[8] * t.X + v[9] * t.Y + v[10] * t.Z);
    }
    // Local particles keep their positions in node space, so the camera is brought there before
    // distances are taken. If the matrix has no inverse, the camera stays in world space.
    if (localSpace && nodeMatrix != nullptr) {
        core::matrix4 inverse;
        if (nodeMatrix->getInverse(inverse)) {
            inverse.transformVect(camera);
        }
    }
    // The box starts inside out, so the first point added sets both edges.
    boundingBox = core::aabbox3df(FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX);
    auto grow = [this](const SParticle& p) {
        const core::vector3df half = p.size * 0.5f;
        boundingBox.addInternalPoint(p.position - half);
        boundingBox.addInternalPoint(p.position + half);
    };

    // Distances are needed for fading when a fade-in is set or the fade-out starts before the
    // maximum distance. initialize sets an unset fade-out to that maximum, which turns this branch
    // off.
    if (fadeInEnd > 0.0f || fadeOutStart < maxDistance) {
        const zkf::debugger::ProfilerScope pass("[Tessel] ps - applyRenderData - update distances + bbox", nullptr,
                                                renderDataCategory());
        // Comparing squares saves a root per particle, but makes the ramps linear in the squared
        // distance: halfway through a fade-in from 0 to 10, the square is 25 of 100 and the alpha
        // a quarter, not a half.
        const f32 inStartSq = fadeInStart * fadeInStart;
        const f32 inEndSq = fadeInEnd * fadeInEnd;
        const f32 outStartSq = fadeOutStart * fadeOutStart;
        const f32 outEndSq = fadeOutEnd * fadeOutEnd;
        // An empty ramp is never entered (the comparisons are strict).
        const f32 kIn = inEndSq != inStartSq ? 1.0f / (inEndSq - inStartSq) : 0.0f;
        // kOut is negative, and so is d - outEndSq inside the ramp, so the product is positive.
        // For a fade from 10 to 20 at distance 15, (225 - 400) * -1/300 keeps about 0.58 of the
        // alpha.
        const f32 kOut = outStartSq != outEndSq ? 1.0f / (outStartSq - outEndSq) : 0.0f;
        for (SParticle* p : particles) {
            const f32 d = camera.getDistanceFromSQ(p->position);
            p->distanceSq = d;
            grow(*p);
            // The fade multiplies the alpha already in the colour and writes it back, so the
            // colour has to be set afresh before the next call or the fades add up.
            const f32 a = static_cast<f32>(p->color.getAlpha());
            if (d < inStartSq || d > outEndSq) {
                p->color.setAlpha(0);
            } else if (d < inEndSq) {
                // Tested before the fade-out, so the fade-in wins where the two ramps overlap.
                p->color.setAlpha(static_cast<u32>(static_cast<s32>((d - inStartSq) * a * kIn)));
            } else if (d > outStartSq) {
                p->color.setAlpha(static_cast<u32>(static_cast<s32>((d - outEndSq) * a * kOut)));
            }
        }
    } else if (sortMode == 1) {
        const zkf::debugger::ProfilerScope pass("[Tessel] ps - applyRenderData - update distances + bbox", nullptr,
                                                renderDataCategory());
        for (SParticle* p : particles) {
            // The distances are wanted here for the sort alone, with no fading.
            p->distanceSq = camera.getDistanceFromSQ(p->position);
            grow(*p);
        }
    } else {
        const zkf::debugger::ProfilerScope pass("[Tessel] ps - applyRenderData - update bbox", nullptr,
                                                renderDataCategory());
        for (SParticle* p : particles) {
            grow(*p);
        }
    }
    if (localSpace && nodeMatrix != nullptr) {
        const core::vector3df move = nodeMatrix->getTranslation();
        boundingBox.MinEdge += move;
        boundingBox.MaxEdge += move;
    }

    if (sortMode == 1) {
        const zkf::debugger::ProfilerScope sort("[Tessel] ps - applyRenderData - alpha sort", nullptr,
                                                renderDataCategory());
        // Farthest first, so that nearer particles blend over those behind them. The pointers are
        // reordered; the particle records stay where they are.
        std::sort(particles.begin(), particles.end(),
                  [](const SParticle* a, const SParticle* b) { return a->distanceSq > b->distanceSq; });
    } else if (sortMode == 2) {
        const zkf::debugger::ProfilerScope sort("[Tessel] ps - applyRenderData - age sort", nullptr,
                                                renderDataCategory());
        // Highest age first. Age is a fraction of the life time, so a short-lived particle may
        // come before one that was born earlier.
        std::sort(particles.begin(), particles.end(),
                  [](const SParticle* a, const SParticle* b) { return a->age > b->age; });
    }
}

// Starts over from the current settings: old buffers and baker go, then driver, baker and map
// flags are chosen anew. No buffers are made here; that is left to a capacity change.
void CParticleRenderDataModel::initialize()
{
    // Must come first, because giving back the system's own buffers needs the old driver, which is
    // replaced below.
    releaseBuffersNow();
    delete baker;
    baker = nullptr;
    // A capacity change noted for the old baker no longer applies.
    m_PendingCapacity = false;
    // Only the strip baker draws strips; a kind changed since keeps lists.
    primitiveStream.PrimitiveType = video::EPT_TRIANGLES;

    // A system without a material draws nothing: it gets its baker but no
    // driver, so no buffer is ever made for it.
    video::CMaterialRenderer* renderer = material != nullptr ? material->getMaterialRenderer() : nullptr;
    driver = renderer != nullptr ? renderer->getVideoDriver() : nullptr;

    switch (bakerKind) {
    case 0:
        baker = new CParticleSystemBillboardBaker(*this, (vertexAttributes & RenderDataNormalBit) != 0);
        break;
    case 1:
        baker = new CParticleSystemGeometryBaker(*this);
        break;
    case 2:
        baker = new CParticleSystemStripBaker(*this);
        // Strips keep their own buffers always.
        shareProcessBuffer = false;
        break;
    // An unknown kind leaves the baker null, and the methods below test for that.
    default:
        break;
    }
    if (baker != nullptr) {
        baker->buildIndexPattern(particleMesh);
        const bool unsynchronised =
            driver != nullptr && (driver->getFeatureWord(0) & RenderDataUnsynchronisedMapFeature) != 0;
        // Worked out after the switch, because the strip case clears the sharing flag that
        // isSharing is asked about.
        baker->setMapFlags(isSharing() && unsynchronised ? 5 : 1);
    }

    // A negative start counts as not set: with a maximum distance of 100, -1 becomes 100. The same
    // holds for the end below.
    if (maxDistance < fadeOutStart || fadeOutStart < 0.0f) {
        fadeOutStart = maxDistance;
    }
    if (maxDistance < fadeOutEnd || fadeOutEnd < 0.0f) {
        fadeOutEnd = maxDistance;
    }
    if (isSharing()) {
        sharedBuffers = &CParticleSystemBufferManager::getInstance();
        // -1 stands for no batch waiting to be drawn.
        batchToDraw = -1;
        closeBatch = false;
    }
}

// Off the rendering thread the release is just noted, and the buffers stay until
// applyPendingRenderWork runs.
void CParticleRenderDataModel::releaseBuffers()
{
    if (!CParticleSystemBufferManager::isRenderingThread()) {
        // The release supersedes a capacity change noted before it.
        m_PendingCapacity = false;
        m_PendingRelease = true;
        return;
    }
    // The release happens now, so a request noted earlier must not repeat it.
    m_PendingRelease = false;
    releaseBuffersNow();
}

void CParticleRenderDataModel::releaseBuffersNow()
{
    // A system that shares, or goes without vertex processing, has no processed buffer of its own
    // to give back.
    if (!isSharing() && !isWithoutVertexProcessing() && vertexStreams && driver != nullptr) {
        driver->releaseProcessedBuffer(1, *vertexStreams, vertexAttributes, vertexProcessor.get());
    }
    vertexProcessor.reset();
    // A slot goes whatever the mode says now: the switch to own buffers
    // reaches here through initialize with the flag already cleared.
    if (sharedSlot != -1) {
        CParticleSystemBufferManager& shared =
            sharedBuffers != nullptr ? *sharedBuffers : CParticleSystemBufferManager::getInstance();
        const s32 slot = sharedSlot;
        // A true result means the pool itself is gone and the later ones have moved down, so the
        // other systems must correct their slots. Otherwise the pool lives on and its buffers are
        // bound again for the systems still in it.
        if (shared.releaseSlot(slot)) {
            CParticleSystemManager::getInstance().notifyRenderData(slot);
        } else {
            shared.bindBuffers(slot);
        }
        sharedSlot = -1;
    }
}

// Follows the same rule as releaseBuffers: done at once on the rendering thread, noted on another
// one.
void CParticleRenderDataModel::onCapacityChanged()
{
    if (!CParticleSystemBufferManager::isRenderingThread()) {
        m_PendingCapacity = true;
        return;
    }
    m_PendingCapacity = false;
    onCapacityChangedNow();
}

void CParticleRenderDataModel::applyPendingRenderWork()
{
    // exchange reads and clears the flag in one step, so a request from another thread is not lost
    // in between. The release goes first: since releaseBuffers drops an earlier capacity change,
    // one still pending was asked for afterwards and needs its buffers to survive.
    if (m_PendingRelease.exchange(false)) {
        releaseBuffersNow();
    }
    if (m_PendingCapacity.exchange(false)) {
        onCapacityChangedNow();
    }
}

s32 CParticleRenderDataModel::getRenderedMaxParticles()
{
    const s32 maximum = getEffectiveMaxParticles();
    // A baker may manage fewer particles than the system allows, and the smaller number counts.
    return baker != nullptr ? std::min(maximum, baker->getParticleLimit()) : maximum;
}

void CParticleRenderDataModel::onCapacityChangedNow()
{
    IColladaParticleSystem& system = *getParticleSystem();
    if (isSharing()) {
        CParticleSystemBufferManager& shared =
            sharedBuffers != nullptr ? *sharedBuffers : CParticleSystemBufferManager::getInstance();
        // A slot is kept as long as its vertex format still matches; otherwise the system moves to
        // another one.
        if (sharedSlot == -1 || !shared.slotMatchesFormat(vertexAttributes, sharedSlot)) {
            if (sharedSlot != -1) {
                // Another format: the slot goes, and when its pool goes with
                // it the systems above must move down like at any release.
                const s32 slot = sharedSlot;
                // Cleared before the notification, so that onSharedSlotRemoved passes over this
                // system and does not move a slot it no longer holds.
                sharedSlot = -1;
                if (shared.releaseSlot(slot)) {
                    CParticleSystemManager::getInstance().notifyRenderData(slot);
                }
            }
            shared.acquireSlot(system, sharedSlot);
        }
        shared.bindBuffers(sharedSlot);
        return;
    }
    if (baker == nullptr) {
        return;
    }
    // From here on the system has buffers of its own: the baker prepares the primitive stream, and
    // the vertex streams are made for the current attributes.
    baker->setup(system, particleMesh, primitiveStream);
    IParticleSystemBaker::createVertexStreams(vertexAttributes, vertexStreams);
    if (isWithoutVertexProcessing()) {
        vertexProcessor.reset();
        return;
    }
    const s32 maximum = getRenderedMaxParticles();
    if (maximum != 0 && driver != nullptr && vertexStreams) {
        // Sized for the largest number of particles and not for the live ones: 100 particles of 4
        // vertices ask for 400.
        driver->processVertices(static_cast<u32>(maximum) * static_cast<u32>(baker->verticesPerParticle()),
                                vertexAttributes, vertexStreams.get(), vertexProcessor, static_cast<u8>(vertexUsage), 1,
                                processingFlag);
    }
}

// Keeps slot numbers in step with the pools after one is taken out: when pool 2 goes, slot 5
// becomes 4 and slot 1 stays.
void CParticleRenderDataModel::onSharedSlotRemoved(s32 removed)
{
    if (isSharing() && sharedSlot != -1 && sharedSlot > removed) {
        --sharedSlot;
    }
}

void CParticleRenderDataModel::acquireSharedSlot()
{
    if (!isSharing() || sharedSlot != -1) {
        return;
    }
    IColladaParticleSystem& system = *getParticleSystem();
    // The live records go back to the pool and the booking with them, so
    // that the next update books again and its capacity change finds the
    // slot in place; dropping the list alone would lose the records.
    if (system.particles.capacity() > 0) {
        CParticleSystemManager::getInstance().releaseParticleStorage(&system);
    }
    CParticleSystemBufferManager& shared =
        sharedBuffers != nullptr ? *sharedBuffers : CParticleSystemBufferManager::getInstance();
    shared.acquireSlot(system, sharedSlot);
}

// Asks the pool for room for the largest number of particles this system may draw, using the
// baker's vertex and index counts.
void CParticleRenderDataModel::reserveSharedSpace()
{
    if (!isSharing() || sharedSlot == -1 || baker == nullptr) {
        return;
    }
    CParticleSystemBufferManager& shared =
        sharedBuffers != nullptr ? *sharedBuffers : CParticleSystemBufferManager::getInstance();
    shared.reserve(sharedSlot, getRenderedMaxParticles(), baker->verticesPerParticle(), baker->indicesPerParticle());
}

// Pending work comes first, since it may create or drop the vertex processor tested next. A system
// with a processor or a shared pool is ready at once; others take a buffer for this draw, which
// endRender gives back.
u32 CParticleRenderDataModel::beginRender()
{
    applyPendingRenderWork();
    if (vertexProcessor || isSharing()) {
        return RenderReady;
    }
    if (driver == nullptr || baker == nullptr || !vertexStreams) {
        return video::CVertexProcessor::EVPR_FAILED;
    }
    // This buffer lasts for one draw, so the live particles are enough to size it.
    const u32 count = static_cast<u32>(particles.size()) * static_cast<u32>(baker->verticesPerParticle());
    return driver->acquireProcessedBuffer(0, 0, count, vertexAttributes, *vertexStreams, vertexProcessor);
}

// Returns true when at least one particle was written. The counts in the streams are moved on
// after that, so a failed bake adds nothing to a shared pool.
bool CParticleRenderDataModel::bake()
{
    if (baker == nullptr) {
        return false;
    }
    IColladaParticleSystem& system = *getParticleSystem();
    const auto vertices = static_cast<u32>(baker->verticesPerParticle());
    const auto indices = static_cast<u32>(baker->indicesPerParticle());
    if (!isSharing()) {
        if (!vertexStreams) {
            return false;
        }
        // The system's own streams are filled from the start each time.
        vertexStreams->setVertexCount(0);
        const s32 n =
            baker->bake(system, particleMesh, *vertexStreams, material, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (n <= 0) {
            return false;
        }
        const auto count = static_cast<u32>(n);
        vertexStreams->setVertexCount(count * vertices);
        primitiveStream.Offset = 0;
        primitiveStream.IndexCount = count * indices;
        primitiveStream.FirstVertex = 0;
        primitiveStream.EndVertex = count * vertices;
        return true;
    }

    if (sharedSlot == -1) {
        return false;
    }
    CParticleSystemBufferManager& shared =
        sharedBuffers != nullptr ? *sharedBuffers : CParticleSystemBufferManager::getInstance();
    const s32 pool = sharedSlot;
    // The first system of a round maps the pool, and those after it write into the same mapping.
    if (shared.getProcessedCount(pool, sharedKind) == 0) {
        shared.mapBuffers(pool, 1);
    }
    video::CVertexStreams* streams = shared.getCurrentStreams(pool);
    video::SIndexStream* indexStream = shared.getCurrentIndexStream(pool);
    if (streams == nullptr || indexStream == nullptr || !indexStream->Buffer) {
        return false;
    }
    // Every live particle may be written: a system whose share would pass
    // the buffers or the reach of 16-bit indices is not baked at all.
    const auto live = static_cast<u32>(particles.size());
    if (!shared.admitsSystem(pool, live * vertices, live * indices)) {
        return false;
    }
    // The system starts where the one before it ended. After 40 vertices and 60 indices, 10
    // particles of 4 and 6 take vertices 40 to 79 and indices 60 to 119.
    const u32 firstVertex = streams->getVertexCount();
    const s32 n = baker->bake(system, particleMesh, *streams, material, firstVertex, shared.getMappedPosition(pool),
                              shared.getMappedTexCoord(pool), shared.getMappedColor(pool), shared.getMappedNormal(pool),
                              shared.getMappedCustom(pool));
    if (n <= 0) {
        return false;
    }
    const auto count = static_cast<u32>(n);
    const u32 firstIndex = indexStream->IndexCount;
    // Indices are written for the particles really baked, which can be fewer than the live ones,
    // and are offset by firstVertex to point at this system's own part.
    baker->writeIndices(*indexStream->Buffer, count, vertices, indices, firstVertex, firstIndex,
                        shared.getMappedIndices(pool));
    shared.setSystemStart(pool, static_cast<s32>(firstVertex), static_cast<s32>(firstIndex));
    // These new ends are what the next system in the pool reads as its start.
    streams->setVertexCount(firstVertex + count * vertices);
    indexStream->IndexCount = firstIndex + count * indices;
    return true;
}

// The manager gets the addresses of batchToDraw and closeBatch, the two fields drawSharedBatches
// reads, so this call has to come before the drawing.
void CParticleRenderDataModel::finishSharedBake(bool close, bool wrote)
{
    closeBatch = close;
    CParticleSystemBufferManager& shared =
        sharedBuffers != nullptr ? *sharedBuffers : CParticleSystemBufferManager::getInstance();
    shared.endSystemBake(sharedSlot, sharedKind, &material, &batchToDraw, &closeBatch, wrote);
}

// Draws the waiting batch first and then, if asked, the one of this system's own pool. Both marks
// are cleared once used, so a second call does not draw them again.
void CParticleRenderDataModel::drawSharedBatches()
{
    CParticleSystemBufferManager& shared =
        sharedBuffers != nullptr ? *sharedBuffers : CParticleSystemBufferManager::getInstance();
    if (batchToDraw != -1) {
        shared.drawNextBatch(batchToDraw);
        batchToDraw = -1;
    }
    if (closeBatch) {
        shared.drawNextBatch(sharedSlot);
        closeBatch = false;
    }
    // Counted after the drawing and before the check for the end of the frame, which needs this
    // system included.
    shared.countDrawn(sharedSlot, sharedKind);
    shared.finishFrameIfDone(sharedSlot, sharedKind);
}

// Gives back what beginRender acquired for one draw. The conditions mirror those there: a shared
// pool or a lasting vertex processor has nothing to return.
void CParticleRenderDataModel::endRender()
{
    if (isSharing() || vertexProcessor || !vertexStreams || driver == nullptr) {
        return;
    }
    video::SVertexStream* position = vertexStreams->getStream(video::EVA_POSITION);
    // The end marker means there is no position stream. A buffer still mapped is unmapped before
    // the driver gets it back.
    if (position != vertexStreams->getStreamsEnd() && position->Buffer && position->Buffer->isMapped()) {
        position->Buffer->unmap();
    }
    driver->releaseProcessedBuffer(0, *vertexStreams, vertexAttributes, nullptr);
}

}  // namespace tessel::collada::ps
