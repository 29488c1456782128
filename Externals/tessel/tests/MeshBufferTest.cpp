/*
 * Checks how a mesh buffer keeps the draw cache its driver returns, and what a clone shares with
 * its original. The fake driver and the named caches write draws, releases and deletions into one
 * list of strings, so a test can compare the exact order of events as text. The mesh buffer, not
 * the driver, deletes the caches.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/CMeshBuffer.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CNullBuffer.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IDrawCache.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SBufferDesc.h"

namespace tessel::scene {
namespace {

using CacheEvents = std::vector<std::string>;

class CNamedCache final : public video::IDrawCache {
public:
    CNamedCache(std::string name, CacheEvents* events) : m_name(std::move(name)), m_events(events) {}
    // Both cache events go through the pointer unchecked, so a cache needs a list that is still
    // alive when the cache is deleted.
    ~CNamedCache() override { m_events->push_back("delete " + m_name); }
    void releaseResources() override { m_events->push_back("release " + m_name); }

private:
    std::string m_name;
    CacheEvents* m_events;
};

// Hands back the cache the test gives it and records each draw.
class CCacheDriver final : public video::IVideoDriver {
public:
    explicit CCacheDriver(CacheEvents* events) : IVideoDriver(0xFFFFFFFFu), m_events(events) {}
    u32 getDriverType() const override { return 0; }
    boost::intrusive_ptr<video::IBuffer> createBuffer(const video::SBufferDesc& desc) override
    {
        return video::createNullBuffer(this, desc);
    }
    video::IDrawCache* drawCached(const boost::intrusive_ptr<video::CVertexStreams>& /*streams*/,
                                  const video::SIndexStream& primitives, video::IDrawCache* /*cache*/,
                                  CMeshBuffer* /*buffer*/) override
    {
        // The clone test passes nullptr as the list, which works because it draws nothing.
        m_events->push_back("draw " + std::to_string(primitives.IndexCount));
        return next;
    }
    // Not owned by the driver: the mesh buffer that receives this cache deletes it.
    video::IDrawCache* next = nullptr;

private:
    CacheEvents* m_events;
};

video::SIndexStream indexStreamOf(u32 count)
{
    video::SIndexStream stream;
    stream.IndexCount = count;
    stream.IndexType = video::EIT_16BIT;
    return stream;
}

TEST(MeshBuffer, TheDrawCacheIsKeptUntilTheDriverHandsBackAnother)
{
    // Declared first so that it is destroyed last, after the driver and the buffer that may still
    // log to it.
    CacheEvents events;
    boost::intrusive_ptr<CCacheDriver> driver(new CCacheDriver(&events));
    boost::intrusive_ptr<CMeshBuffer> buffer(new CMeshBuffer(1u << video::EVA_POSITION, indexStreamOf(3), 0));
    EXPECT_EQ(buffer->getDrawCache(), nullptr);
    EXPECT_TRUE(buffer->ownsDrawCache());

    CNamedCache* first = new CNamedCache("first", &events);
    driver->next = first;
    driver->drawMeshBuffer(buffer);
    // The same pointer comes back a second time and must not count as a replacement, or the cache
    // still in use would be deleted.
    driver->drawMeshBuffer(buffer);
    EXPECT_EQ(buffer->getDrawCache(), first);
    EXPECT_EQ(events, (CacheEvents{"draw 3", "draw 3"}));

    events.clear();
    // Replacing deletes the old cache after the draw and without a release event, unlike the end
    // of the buffer below. The null buffer drawn next adds no event.
    driver->next = new CNamedCache("second", &events);
    driver->drawMeshBuffer(buffer);
    driver->drawMeshBuffer(nullptr);
    EXPECT_EQ(events, (CacheEvents{"draw 3", "delete first"}));

    // The last release lets the cache go before deleting it.
    events.clear();
    buffer = nullptr;
    EXPECT_EQ(events, (CacheEvents{"release second", "delete second"}));
}

TEST(MeshBuffer, ACloneSharesBuffersButNotItsStreamEntries)
{
    boost::intrusive_ptr<CCacheDriver> driver(new CCacheDriver(nullptr));
    // The sizes fit one triangle: 36 bytes are 3 vertices of 3 floats at stride 12, and 6 bytes
    // are 3 indices of 16 bits.
    boost::intrusive_ptr<video::IBuffer> vertices =
        driver->createBuffer(video::SBufferDesc(video::EBT_VERTEX, video::EBU_STATIC, 36));
    boost::intrusive_ptr<video::IBuffer> indices =
        driver->createBuffer(video::SBufferDesc(video::EBT_INDEX, video::EBU_STATIC, 6));
    ASSERT_TRUE(vertices && indices);
    video::SIndexStream stream = indexStreamOf(3);
    stream.Buffer = indices;
    boost::intrusive_ptr<CMeshBuffer> original(new CMeshBuffer(1u << video::EVA_POSITION, stream, 1));
    original->getVertexStreams()->setVertexCount(3);
    original->getVertexStreams()->setStream(0, video::SVertexStream(vertices, 0, video::ECT_FLOAT, 3, 12), false);

    boost::intrusive_ptr<CMeshBuffer> copy = original->clone();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->getVertexStreams(), original->getVertexStreams());
    EXPECT_EQ(copy->getVertexStreams()->getStreams()[0].Buffer, vertices);
    EXPECT_EQ(copy->getVertexStreams()->getVertexCount(), 3u);
    EXPECT_EQ(copy->getIndexStream().Buffer, indices);
    EXPECT_EQ(copy->getIndexStream().IndexCount, 3u);
    EXPECT_EQ(copy->getFlag(), 1);
    EXPECT_EQ(copy->getDrawCache(), nullptr);

    // Both stream entries point to the same vertex buffer, yet moving the offset in the copy to 12
    // must leave the original at 0.
    copy->getVertexStreams()->getStreams()[0].Offset = 12;
    EXPECT_EQ(original->getVertexStreams()->getStreams()[0].Offset, 0u);
}

}  // namespace
}  // namespace tessel::scene
