#pragma once

namespace tessel::scene {

class CMeshBuffer;

// Told once, by the release that deletes a mesh buffer, before its
// destructor runs; caches that index mesh buffers by address drop them here.
class IMeshBufferListener {
public:
    virtual void onMeshBufferDeleted(CMeshBuffer* meshBuffer) = 0;

protected:
    ~IMeshBufferListener() = default;
};

}  // namespace tessel::scene
