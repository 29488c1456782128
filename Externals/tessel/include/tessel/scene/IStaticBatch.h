#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::video {
class CMaterial;
class CMaterialVertexAttributeMap;
}  // namespace tessel::video

namespace tessel::scene {

class CMeshBuffer;
class ISceneNode;

// A batch that merged mesh buffers of several nodes into shared buffers.
// Each merged buffer is one entry; a node that shows the buffer again after
// another node took it over hands it back, and hidden nodes hide their
// entries.
class IStaticBatch {
public:
    // Puts `buffer` back into entry `entry` under batch key `key`, drawn with
    // `material`'s `technique` and `map`.
    virtual void reAddBuffer(u32 entry, CMeshBuffer* buffer, s32 key, bool visible, video::CMaterial* material,
                             u8 technique, video::CMaterialVertexAttributeMap* map) = 0;
    virtual void setEntryVisible(u32 entry, bool visible) = 0;

protected:
    ~IStaticBatch() = default;
};

// Where a mesh buffer lies in a static batch: none when `Batch` is null.
// The batch outlives the buffers it records; the owner is the node that last
// handed the buffer to it (not held).
struct SStaticBatchRecord {
    IStaticBatch* Batch = nullptr;
    const ISceneNode* Owner = nullptr;
    u32 Entry = 0;
};

}  // namespace tessel::scene
