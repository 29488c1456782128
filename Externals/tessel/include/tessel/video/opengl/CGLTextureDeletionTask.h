#pragma once

#include "tessel/core/tessel_types.h"
#include "zkf/task/Task.h"

namespace tessel::video {

class CCommonGLDriver;

// Deletes a GL texture name on the main thread and takes its bytes off the
// driver's video-memory counters. The main context may still have the name
// bound on a unit, so a texture that lets go of its storage elsewhere hands
// the name over instead of deleting it itself.
class CGLTextureDeletionTask : public zkf::Task {
public:
    // `requestedSize` -1: a debug texture, counted under the debug counter
    // only.
    // `cachedTexture`, when not null, is a texture whose entries in the
    // main thread's unit cache go too (compared by address only); `name`
    // 0 deletes nothing.
    CGLTextureDeletionTask(CCommonGLDriver* driver, u32 name, u32 actualSize, s32 requestedSize,
                           const void* cachedTexture = nullptr);

    // Runs the deletion at once on the main thread (or when the graphics
    // queue runs its tasks on the caller); else queues a task the queue
    // frees.
    static void post(CCommonGLDriver* driver, u32 name, u32 actualSize, s32 requestedSize,
                     const void* cachedTexture = nullptr);

    void Run() override;

private:
    static void deleteName(CCommonGLDriver* driver, u32 name, u32 actualSize, s32 requestedSize,
                           const void* cachedTexture);

    CCommonGLDriver* m_driver;
    u32 m_name;
    u32 m_actualSize;
    s32 m_requestedSize;
    const void* m_cachedTexture;
};

}  // namespace tessel::video
