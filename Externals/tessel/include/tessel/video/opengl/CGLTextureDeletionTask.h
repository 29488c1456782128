#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::video {

class CCommonGLDriver;

// Deletes a GL texture name on the main thread and takes its bytes off the
// driver's video-memory counters. The main context may still have the name
// bound on a unit, so a texture that lets go of its storage elsewhere hands
// the name over instead of deleting it itself. The queued deletion reaches
// the driver through its resource record: when the driver goes first, it
// deletes the name itself and the queued task does nothing.
class CGLTextureDeletionTask {
public:
    // Runs the deletion at once on the main thread (or when the graphics
    // queue runs its tasks on the caller); else queues a task the queue
    // frees.
    // `requestedSize` -1: a debug texture, counted under the debug counter
    // only.
    // `cachedTexture`, when not null, is a texture whose entries in the
    // main thread's unit cache go too (compared by address only); `name`
    // 0 deletes nothing.
    static void post(CCommonGLDriver* driver, u32 name, u32 actualSize, s32 requestedSize,
                     const void* cachedTexture = nullptr);

private:
    static void deleteName(CCommonGLDriver& driver, u32 name, u32 actualSize, s32 requestedSize,
                           const void* cachedTexture);
};

}  // namespace tessel::video
