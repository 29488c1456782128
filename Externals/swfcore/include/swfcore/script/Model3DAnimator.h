#pragma once

#include <cstdint>

namespace swfcore {

// The 3D engine's animator as an event about it sees it: the glue of the 3D
// models implements this over the engine's animator, whose reference count
// keeps it alive while an event holds it.
class Model3DAnimator {
public:
    virtual void grab() = 0;
    virtual void drop() = 0;
    // The clip its timeline plays now.
    virtual int32_t getCurrentClipIndex() const = 0;

protected:
    ~Model3DAnimator() = default;
};

}  // namespace swfcore
