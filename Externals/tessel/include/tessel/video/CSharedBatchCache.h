#pragma once

#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/tessel_types.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialVertexAttributeMap.h"
#include "tessel/video/IBatcher.h"

namespace zkf {
class Mutex;
}

namespace tessel::video {

// What describes the batches of one segmented-mesh configuration.
struct SBatchKey {
    // Identifies the mesh's data.
    u32 source = 0;
    // Per segment, the vertex attributes its material's technique reads.
    std::vector<u32> segmentMasks;
    // Per named entry of the mesh, a hash of the name.
    std::vector<u32> nameHashes;

    u32 hash() const;
    bool operator==(const SBatchKey& other) const = default;
};

// One shared batch: the objects the segmented mesh draws it with.
struct SSharedBatch {
    boost::intrusive_ptr<scene::CMeshBuffer> meshBuffer;
    boost::intrusive_ptr<CMaterial> material;
    boost::intrusive_ptr<IBatcher> batcher;
    boost::intrusive_ptr<CMaterialVertexAttributeMap> attributeMap;
};

// The process-wide table through which instances of a segmented mesh with
// the same configuration share the batches the first of them built. Every
// operation holds the cache's one mutex throughout; the batches are read
// only once registered.
class CSharedBatchCache {
public:
    CSharedBatchCache();
    ~CSharedBatchCache();
    CSharedBatchCache(const CSharedBatchCache&) = delete;
    CSharedBatchCache& operator=(const CSharedBatchCache&) = delete;

    static CSharedBatchCache& getInstance();

    // One more use of the entry of `key` and its batches; false when none.
    bool acquire(const SBatchKey& key, std::vector<SSharedBatch>& batches);
    // A new entry of one use holding `batches`. When an equal key is
    // registered already, that entry gains the use and its batches are
    // handed back instead, so that every registrant's release balances.
    std::vector<SSharedBatch> registerBatches(const SBatchKey& key, const std::vector<SSharedBatch>& batches);
    // One use less; the last drops the entry and its batches.
    void release(const SBatchKey& key);

    // Uses of the entry of `key`; 0 when none.
    u32 getUseCount(const SBatchKey& key) const;
    u32 getEntryCount() const { return m_entryCount; }

private:
    struct SEntry;
    SEntry* find(const SBatchKey& key, u32 hash) const;
    void grow();

    std::unique_ptr<zkf::Mutex> m_mutex;
    std::vector<SEntry*> m_buckets;
    u32 m_entryCount = 0;
};

}  // namespace tessel::video
