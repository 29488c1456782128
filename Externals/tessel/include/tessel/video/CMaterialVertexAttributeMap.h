#pragma once

#include <cstddef>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCountedBase.h"
#include "tessel/core/tessel_types.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CVertexAttributeMap.h"

namespace tessel::video {

class CVertexStreams;

// One vertex attribute map per pass of every technique of a renderer, so
// that a mesh drawn with the renderer resolves its attributes once. One
// block: the record, then one map pointer per pass, by flat pass index.
class CMaterialVertexAttributeMap : public IReferenceCountedBase {
public:
    // Every pass without a map; null when memory is out or there is no
    // renderer.
    static boost::intrusive_ptr<CMaterialVertexAttributeMap> allocate(CMaterialRenderer* renderer);
    // Every pass with a map of its own built from `streams` (all entries
    // none without streams).
    static boost::intrusive_ptr<CMaterialVertexAttributeMap> allocate(CMaterialRenderer* renderer,
                                                                      const CVertexStreams* streams);

    CMaterialVertexAttributeMap(const CMaterialVertexAttributeMap&) = delete;
    CMaterialVertexAttributeMap& operator=(const CMaterialVertexAttributeMap&) = delete;

    static void* operator new(std::size_t /*size*/, void* place) noexcept { return place; }
    static void operator delete(void* block);

    CMaterialRenderer* getMaterialRenderer() const { return m_renderer.get(); }
    u32 getPassTotal() const { return m_passTotal; }
    // The position of (technique, pass) among all passes of the renderer;
    // the pass total for a pass that does not exist.
    u32 getPassIndex(u8 technique, u8 pass) const;
    // Null for a pass without a map or one that does not exist.
    CVertexAttributeMap* getPassMap(u8 technique, u8 pass) const;
    // The new map gains a reference before the old one is released, so
    // storing the map a pass already holds keeps it alive. False for a pass
    // that does not exist.
    bool setPassMap(u8 technique, u8 pass, const boost::intrusive_ptr<CVertexAttributeMap>& map);

private:
    explicit CMaterialVertexAttributeMap(CMaterialRenderer* renderer);
    ~CMaterialVertexAttributeMap();

    friend void intrusive_ptr_release(const CMaterialVertexAttributeMap* map);

    boost::intrusive_ptr<CMaterialRenderer> m_renderer;
    u32 m_passTotal;
    boost::intrusive_ptr<CVertexAttributeMap>* m_maps;
};

inline void intrusive_ptr_release(const CMaterialVertexAttributeMap* map)
{
    if (map->drop()) {
        delete map;
    }
}

}  // namespace tessel::video
