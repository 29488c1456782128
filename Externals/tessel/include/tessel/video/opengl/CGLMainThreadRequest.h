#pragma once

#include <functional>

#include "tessel/core/tessel_types.h"

namespace tessel::video {

class CCommonGLDriver;

// GL work asked for by a thread that may have no GL context. A thread with
// a context (the main thread, or a loader holding one of the framework's
// extra shared contexts) runs the work itself; any other thread hands it to
// the engine's graphics task queue, which the main thread pumps.
class CGLMainThreadRequest {
public:
    using Work = std::function<void()>;

    // With `wait`, blocks until the work ran or `timeoutMs` passed (0: no
    // limit). The work belongs to the queued task, so a wait that gives up
    // leaves it valid until the main thread has run it; everything `work`
    // captures lives as long. True when the work has run.
    static bool run(const CCommonGLDriver& driver, Work work, bool wait, u32 timeoutMs);
};

}  // namespace tessel::video
