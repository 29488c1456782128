#pragma once

namespace tessel::video {

// What a driver keeps per mesh buffer from one draw to the next (bound
// vertex layouts, say). The driver makes it; the mesh buffer stores it and
// deletes it when it owns it.
class IDrawCache {
public:
    virtual ~IDrawCache() = default;
    // The mesh buffer is going: let go of what the cache holds.
    virtual void releaseResources() = 0;
};

}  // namespace tessel::video
