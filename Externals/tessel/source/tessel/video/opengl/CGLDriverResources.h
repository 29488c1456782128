#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "tessel/core/tessel_types.h"
#include "tessel/video/opengl/CCommonGLDriver.h"

namespace tessel::video {

// What a GL driver made that may outlive it: its buffers and textures, held
// through intrusive pointers by scenes, meshes and materials that can be
// released after the driver, and the deletions of GL objects it queued for
// the graphics queue, which is process-wide. They reach the driver only
// through this record, which they share with it. When the driver goes it
// releases their GL objects while its context still exists and lets go of
// them: a buffer or texture destroyed later frees only its own memory, and
// a queued deletion that runs later finds nothing to do.
class CGLDriverResources : public std::enable_shared_from_this<CGLDriverResources> {
public:
    explicit CGLDriverResources(CCommonGLDriver& driver) : m_driver(&driver) {}

    CGLDriverResources(const CGLDriverResources&) = delete;
    CGLDriverResources& operator=(const CGLDriverResources&) = delete;

    // A buffer or texture joins when it is made.
    void add(CCommonGLDriver::CBuffer* buffer);
    void add(CCommonGLDriver::CTexture* texture);

    // A buffer or texture leaves when it is destroyed. While the driver is
    // there, `release` runs first with it, and the driver cannot go
    // meanwhile; once it has gone, nothing runs.
    using Release = std::function<void(CCommonGLDriver&)>;
    void remove(CCommonGLDriver::CBuffer* buffer, const Release& release);
    void remove(CCommonGLDriver::CTexture* texture, const Release& release);

    // Deletes GL objects that the main context may still have bound: at once
    // on the main thread, or when the graphics queue runs its tasks on the
    // caller; otherwise a task does it on the main thread later.
    using Deletion = std::function<void(CCommonGLDriver&)>;
    void postDeletion(Deletion deletion);

    // The driver is going, on the main thread: the GL objects of every
    // buffer and texture and every queued deletion go now when its context
    // is current, and nothing reaches the driver afterwards.
    void detach();

private:
    struct SDeletion {
        u64 id;
        Deletion deletion;
    };
    class CTask;

    // Runs deletion `id` if it is still pending.
    void run(u64 id);

    // Recursive: releasing a texture's storage queues its deletion here.
    std::recursive_mutex m_mutex;
    CCommonGLDriver* m_driver;
    std::unordered_set<CCommonGLDriver::CBuffer*> m_buffers;
    std::unordered_set<CCommonGLDriver::CTexture*> m_textures;
    u64 m_nextId = 1;
    std::vector<SDeletion> m_pending;
};

}  // namespace tessel::video
