#include "tessel/video/opengl/CGLMainThreadRequest.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "tessel/EngineTaskManagers.h"
#include "tessel/video/opengl/CCommonGLDriver.h"
#include "zkf/task/Task.h"
#include "zkf/task/TaskManager.h"

namespace tessel::video {

namespace {

// What the requester and the queued task share; whichever lets go last
// frees it, so a requester that stopped waiting leaves nothing dangling.
struct SGLRequestState {
    std::mutex mutex;
    std::condition_variable doneSignal;
    bool done = false;
    CGLMainThreadRequest::Work work;
};

// A task the manager deletes after running it.
class CGLRequestTask : public zkf::Task {
public:
    explicit CGLRequestTask(std::shared_ptr<SGLRequestState> state) : zkf::Task(true), m_state(std::move(state)) {}

    void Run() override
    {
        m_state->work();
        // The captured targets are released here, on the thread with GL.
        m_state->work = nullptr;
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->done = true;
        m_state->doneSignal.notify_all();
    }

private:
    std::shared_ptr<SGLRequestState> m_state;
};

}  // namespace

bool CGLMainThreadRequest::run(const CCommonGLDriver& driver, Work work, bool wait, u32 timeoutMs)
{
    zkf::TaskManager& manager = getEngineTaskManager(EETK_GRAPHICS);
    // The main thread never queues for itself: waiting there would wait for
    // the thread that is waiting.
    if (driver.callerHasContext() || driver.isMainThread() || manager.IsSynchronous()) {
        work();
        return true;
    }
    auto state = std::make_shared<SGLRequestState>();
    state->work = std::move(work);
    auto* task = new CGLRequestTask(state);
    if (task == nullptr) {
        return false;
    }
    manager.PushTask(task, true);
    if (!wait) {
        return false;
    }
    std::unique_lock<std::mutex> lock(state->mutex);
    if (timeoutMs == 0) {
        state->doneSignal.wait(lock, [&state] { return state->done; });
        return true;
    }
    return state->doneSignal.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&state] { return state->done; });
}

}  // namespace tessel::video
