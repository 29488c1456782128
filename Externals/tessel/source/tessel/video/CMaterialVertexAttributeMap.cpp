/*
 * Keeps one vertex attribute map per renderer pass, in an array that lies directly behind the
 * object in the same memory block. allocate sizes the block for the renderer's total pass count
 * and constructs the object in it; the constructor and destructor then manage the array elements
 * by hand. Lookups turn a technique and pass into one flat index, with the pass total standing for
 * "no such pass".
 */
#include "tessel/video/CMaterialVertexAttributeMap.h"

#include <new>

#include "zkf/mem/MemoryImpl.h"

namespace tessel::video {

namespace {

constexpr u32 kAttributeMapFlags = 0x1000;

// Rounds the object size up to the pointer's alignment: a size of 20 with alignment 8 gives 27 / 8
// * 8 = 24.
std::size_t mapsOffset()
{
    constexpr std::size_t alignment = alignof(boost::intrusive_ptr<CVertexAttributeMap>);
    return (sizeof(CMaterialVertexAttributeMap) + alignment - 1) / alignment * alignment;
}

}  // namespace

// Writes past the end of the object, so it may only run on a block that allocate has sized for the
// same renderer.
CMaterialVertexAttributeMap::CMaterialVertexAttributeMap(CMaterialRenderer* renderer)
    : m_renderer(renderer),
      m_passTotal(renderer->getTotalPassCount()),
      m_maps(reinterpret_cast<boost::intrusive_ptr<CVertexAttributeMap>*>(reinterpret_cast<u8*>(this) + mapsOffset()))
{
    for (u32 i = 0; i < m_passTotal; ++i) {
        new (&m_maps[i]) boost::intrusive_ptr<CVertexAttributeMap>();
    }
}

CMaterialVertexAttributeMap::~CMaterialVertexAttributeMap()
{
    for (u32 i = 0; i < m_passTotal; ++i) {
        // The array is raw memory to the compiler, so without these calls the maps would keep
        // their references.
        m_maps[i].~intrusive_ptr();
    }
}

// Gives the block back to the allocator that allocate took it from; the global delete would not
// match it.
void CMaterialVertexAttributeMap::operator delete(void* block)
{
    MemoryImpl::Free(block);
}

boost::intrusive_ptr<CMaterialVertexAttributeMap> CMaterialVertexAttributeMap::allocate(CMaterialRenderer* renderer)
{
    if (renderer == nullptr) {
        return nullptr;
    }
    const std::size_t size =
        mapsOffset() + sizeof(boost::intrusive_ptr<CVertexAttributeMap>) * renderer->getTotalPassCount();
    void* block = MemoryImpl::AllocWithFlags(size, kAttributeMapFlags);
    if (block == nullptr) {
        return nullptr;
    }
    return boost::intrusive_ptr<CMaterialVertexAttributeMap>(new (block) CMaterialVertexAttributeMap(renderer));
}

boost::intrusive_ptr<CMaterialVertexAttributeMap> CMaterialVertexAttributeMap::allocate(CMaterialRenderer* renderer,
                                                                                        const CVertexStreams* streams)
{
    boost::intrusive_ptr<CMaterialVertexAttributeMap> map = allocate(renderer);
    // Every pass gets a map of its own, so changing one pass leaves the others alone. A failed
    // allocation skips the loop and returns null.
    for (u32 i = 0; map && i < map->m_passTotal; ++i) {
        map->m_maps[i] = new CVertexAttributeMap(streams);
    }
    return map;
}

u32 CMaterialVertexAttributeMap::getPassIndex(u8 technique, u8 pass) const
{
    const CMaterialRenderer::STechniqueEntry* entry = m_renderer->getTechnique(technique);
    if (entry == nullptr || pass >= entry->passCount) {
        return m_passTotal;
    }
    // The passes of all techniques lie in one array. If a technique's passes start 3 entries in,
    // its pass 1 has index 4.
    return static_cast<u32>(entry->passes - m_renderer->getPasses()) + pass;
}

CVertexAttributeMap* CMaterialVertexAttributeMap::getPassMap(u8 technique, u8 pass) const
{
    const u32 index = getPassIndex(technique, pass);
    return index < m_passTotal ? m_maps[index].get() : nullptr;
}

bool CMaterialVertexAttributeMap::setPassMap(u8 technique, u8 pass,
                                             const boost::intrusive_ptr<CVertexAttributeMap>& map)
{
    const u32 index = getPassIndex(technique, pass);
    if (index >= m_passTotal) {
        return false;
    }
    // A null map is accepted and empties the slot.
    m_maps[index] = map;
    return true;
}

}  // namespace tessel::video
