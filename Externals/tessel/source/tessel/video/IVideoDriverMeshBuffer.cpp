#include "tessel/scene/CMeshBuffer.h"
#include "tessel/video/IDrawCache.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::video {

void IVideoDriver::drawMeshBuffer(const boost::intrusive_ptr<scene::CMeshBuffer>& buffer)
{
    if (!buffer) {
        return;
    }
    // Held for the draw: a listener or the cache may drop the last outside
    // reference while it runs.
    const boost::intrusive_ptr<scene::CMeshBuffer> held = buffer;
    const boost::intrusive_ptr<CVertexStreams> streams(held->getVertexStreams());
    IDrawCache* cache = held->getDrawCache();
    IDrawCache* kept = drawCached(streams, held->getIndexStream(), cache, held.get());
    if (kept != cache) {
        held->setDrawCache(kept);
    }
}

IDrawCache* IVideoDriver::drawCached(const boost::intrusive_ptr<CVertexStreams>& streams,
                                     const SIndexStream& primitives, IDrawCache* cache, scene::CMeshBuffer* /*buffer*/)
{
    draw(streams, primitives);
    return cache;
}

}  // namespace tessel::video
