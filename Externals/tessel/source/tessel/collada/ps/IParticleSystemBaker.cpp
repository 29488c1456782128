/*
 * Shares one index buffer per baker kind among the particle systems of that kind, sized for the
 * largest of them. Registering records a system's particle count, creates the buffer when there is
 * none and grows it when the new maximum needs more bytes; unregistering drops the record and then
 * shrinks or releases the buffer. Both refill it through writeIndices, which repeats the baker's
 * index pattern with a vertex offset per particle. The registry has no lock and relies on its
 * changes being made on the rendering thread. The other functions prepare vertex streams and the
 * texture region for a bake.
 */
#include "tessel/collada/ps/IParticleSystemBaker.h"

#include <algorithm>
#include <memory>

#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index_container.hpp>

#include "tessel/collada/ps/CParticleSystemBufferManager.h"
#include "tessel/collada/ps/IColladaParticleSystem.h"
#include "tessel/os/Printer.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SBufferDesc.h"
#include "zkf/core/Assert.h"

namespace tessel::collada::ps {

namespace {

// One baker's claim on the shared index buffer of its kind.
struct SIndexBufferHolder {
    // Serves only as a lookup key: it is compared, not dereferenced, and holds no reference to the
    // system.
    const IColladaParticleSystem* owner;
    s32 count;
};

// Empty tags that pick an index of the container: by owner to find or replace a claim, by count to
// read the largest one.
struct SIndexHolderByOwner {};
struct SIndexHolderByCount {};

using IndexBufferHolders = boost::multi_index_container<
    SIndexBufferHolder,
    boost::multi_index::indexed_by<
        boost::multi_index::ordered_unique<
            boost::multi_index::tag<SIndexHolderByOwner>,
            boost::multi_index::member<SIndexBufferHolder, const IColladaParticleSystem*, &SIndexBufferHolder::owner>>,
        boost::multi_index::ordered_non_unique<
            boost::multi_index::tag<SIndexHolderByCount>,
            boost::multi_index::member<SIndexBufferHolder, s32, &SIndexBufferHolder::count>>>>;

struct SIndexBufferRegistry {
    boost::intrusive_ptr<video::IBuffer> buffers[IParticleSystemBaker::KindCount];
    IndexBufferHolders holders[IParticleSystemBaker::KindCount];
};

// An engine static: it exists, empty, before the first engine thread and
// lets its buffers go at exit.
SIndexBufferRegistry sIndexBufferRegistry;

s32 largestIndexHolderCount(const IndexBufferHolders& holders)
{
    const auto& byCount = holders.get<SIndexHolderByCount>();
    // The count index sorts ascending, so the last element is the largest. An empty index has no
    // element before its end, hence the separate 0.
    return byCount.empty() ? 0 : std::prev(byCount.end())->count;
}

// Index pattern of a size that `count` particles of `indicesPerParticle` need.
u32 particleIndexBytesFor(s32 count, s32 indicesPerParticle)
{
    // Two bytes per 16-bit index: 100 particles of 6 indices need 1200 bytes. A negative count
    // becomes 0 first, as the cast would turn it into a huge size.
    return static_cast<u32>(std::max(count, 0)) * static_cast<u32>(indicesPerParticle) * 2u;
}

}  // namespace

IParticleSystemBaker::~IParticleSystemBaker()
{
    delete[] indexPattern;
}

s32 IParticleSystemBaker::getParticleLimit() const
{
    const s32 vertices = verticesPerParticle();
    // A 16-bit index reaches vertices 0 to 65535. With 4 vertices per particle the limit is 16384,
    // whose last vertex is 16384 * 4 - 1 = 65535.
    return vertices > 0 ? 65536 / vertices : 0;
}

// Appends the pattern once per particle, shifted by that particle's first vertex. With 4 vertices,
// firstVertex 0 and the pattern 0 1 2 0 2 3, particle 1 gets 4 5 6 4 6 7. A cursor counts only
// while the buffer is mapped already, and points at the start of the indices, not at firstIndex.
void IParticleSystemBaker::writeIndices(video::IBuffer& buffer, u32 count, u32 verticesPerParticle,
                                        u32 indicesPerParticle, u32 firstVertex, u32 firstIndex, u16* cursor) const
{
    if (count == 0 || indexPattern == nullptr) {
        return;
    }
    const u32 patternSize = std::min(indicesPerParticle, indexPatternSize);
    u16* out = nullptr;
    bool mappedHere = false;
    if (buffer.isMapped() && cursor != nullptr) {
        out = cursor + firstIndex;
    } else {
        // Offset and length are in bytes, and the mapping starts at firstIndex already, so nothing
        // is added to the pointer here.
        out = static_cast<u16*>(buffer.map(1, 2 * firstIndex, count * indicesPerParticle * 2, mapFlags));
        mappedHere = true;
    }
    if (out == nullptr) {
        return;
    }
    for (u32 i = 0; i < count; ++i) {
        const u32 base = verticesPerParticle * i + firstVertex;
        for (u32 j = 0; j < patternSize; ++j) {
            *out++ = static_cast<u16>(base + indexPattern[j]);
        }
    }
    // A mapping that the caller opened stays open, so that further writes through its cursor
    // remain possible.
    if (mappedHere) {
        buffer.unmap();
    }
}

bool IParticleSystemBaker::createVertexStreams(u32 attributeMask, boost::intrusive_ptr<video::CVertexStreams>& streams)
{
    if (!video::createVertexStreams(streams, attributeMask)) {
        return false;
    }
    // Default formats, one after the other; the buffer comes with the
    // vertex processing that follows.
    streams->setInterleavedStreams(nullptr, attributeMask, false, false);
    return true;
}

void IParticleSystemBaker::setupTextureRegion(IColladaParticleSystem& system)
{
    // Cleared first, so that each early return below leaves the baker without a region, whatever
    // an earlier call found.
    hasTextureRegion = false;
    video::CMaterial* material = system.material;
    video::CMaterialRenderer* renderer = material != nullptr ? material->getMaterialRenderer() : nullptr;
    if (renderer == nullptr) {
        return;
    }
    const u16 id = renderer->getParameterIDBySemantic(2, 0, false);
    if (id == video::CMaterialRenderer::INVALID_ID) {
        return;
    }
    video::ITexture* texture = nullptr;
    if (!material->getParameter(id, 0, texture) || texture == nullptr) {
        return;
    }
    texture->getTextureMatrixScaleOffset(textureRegionScale, textureRegionOffset);
    // Scale and offset are filled in for a texture without a parent too; this flag tells whether
    // they describe a region.
    hasTextureRegion = texture->getParent() != nullptr;
}

void IParticleSystemBaker::registerIndexBuffer(u32 kind, IColladaParticleSystem& system)
{
    ZKF_ASSERT(CParticleSystemBufferManager::isRenderingThread());
    if (kind >= KindCount) {
        return;
    }
    IndexBufferHolders& holders = sIndexBufferRegistry.holders[kind];
    s32 count = system.getEffectiveMaxParticles();
    const s32 limit = getParticleLimit();
    if (count > limit) {
        os::Printer::logf(ELL_WARNING, "particle system: %d particles exceed what 16-bit indices reach; %d are drawn",
                          count, limit);
        count = limit;
    }
    auto& byOwner = holders.get<SIndexHolderByOwner>();
    const auto found = byOwner.find(&system);
    if (found == byOwner.end()) {
        byOwner.insert(SIndexBufferHolder{&system, count});
    } else {
        // The change goes through modify because count is a key: the container must move the
        // element in its count order. Registering a system again thus replaces its claim instead
        // of adding one.
        byOwner.modify(found, [count](SIndexBufferHolder& holder) { holder.count = count; });
    }
    boost::intrusive_ptr<video::IBuffer>& buffer = sIndexBufferRegistry.buffers[kind];
    if (!buffer && system.driver != nullptr) {
        buffer = system.driver->createBuffer(video::SBufferDesc(video::EBT_INDEX, video::EBU_STATIC, 0));
    }
    // The claim stays recorded without a buffer, so a later registration that can create one sizes
    // it for this system as well.
    if (!buffer) {
        return;
    }
    const s32 largest = largestIndexHolderCount(holders);
    const u32 bytes = particleIndexBytesFor(largest, indicesPerParticle());
    // Registering only grows the buffer. The indices start at vertex 0, so a system with fewer
    // particles can draw from the front of a longer buffer.
    if (buffer->getSize() < bytes) {
        buffer->reset(bytes, new u8[bytes], true);
        writeIndices(*buffer, static_cast<u32>(largest), static_cast<u32>(verticesPerParticle()),
                     static_cast<u32>(indicesPerParticle()), 0, 0, nullptr);
    }
}

void IParticleSystemBaker::unregisterIndexBuffer(u32 kind, IColladaParticleSystem* system)
{
    if (kind >= KindCount) {
        return;
    }
    IndexBufferHolders& holders = sIndexBufferRegistry.holders[kind];
    auto& byOwner = holders.get<SIndexHolderByOwner>();
    const auto found = byOwner.find(system);
    if (found == byOwner.end()) {
        return;
    }
    ZKF_ASSERT(CParticleSystemBufferManager::isRenderingThread());
    // Copied before the erase, which invalidates the iterator.
    const s32 removed = found->count;
    byOwner.erase(found);
    boost::intrusive_ptr<video::IBuffer>& buffer = sIndexBufferRegistry.buffers[kind];
    if (!buffer) {
        return;
    }
    // The registry and the leaving baker's primitive stream: nobody else
    // draws with it.
    if (buffer->getReferenceCount() == 2 || holders.empty()) {
        buffer.reset();
        return;
    }
    const s32 largest = largestIndexHolderCount(holders);
    // Shrinks only when the leaving system alone had the largest count. With claims of 500 and 200
    // at 6 indices, removing the 500 takes the buffer from 6000 to 2400 bytes; with two claims of
    // 500 nothing changes.
    if (largest != 0 && largest < removed) {
        const u32 bytes = particleIndexBytesFor(largest, indicesPerParticle());
        buffer->reset(bytes, new u8[bytes], true);
        writeIndices(*buffer, static_cast<u32>(largest), static_cast<u32>(verticesPerParticle()),
                     static_cast<u32>(indicesPerParticle()), 0, 0, nullptr);
    }
}

// The returned pointer holds a reference, which counts in the total that unregisterIndexBuffer
// compares with 2.
boost::intrusive_ptr<video::IBuffer> IParticleSystemBaker::getSharedIndexBuffer(u32 kind)
{
    return kind < KindCount ? sIndexBufferRegistry.buffers[kind] : nullptr;
}

u32 IParticleSystemBaker::getSharedHolderCount(u32 kind)
{
    return kind < KindCount ? static_cast<u32>(sIndexBufferRegistry.holders[kind].size()) : 0;
}

}  // namespace tessel::collada::ps
