#include "CForceCommitRequests.h"

#include <utility>

#include "tessel/EngineTaskManagers.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/task/Task.h"
#include "zkf/task/TaskManager.h"

namespace tessel::video {

// Carries one request to the thread that pumps the graphics queue. It holds
// the record rather than the driver, which may be gone by then.
class CForceCommitRequests::CTask : public zkf::Task {
public:
    CTask(std::shared_ptr<CForceCommitRequests> requests, u64 id)
        : zkf::Task(true), m_requests(std::move(requests)), m_id(id)
    {
    }
    void Run() override { m_requests->run(m_id); }

private:
    std::shared_ptr<CForceCommitRequests> m_requests;
    u64 m_id;
};

void CForceCommitRequests::postTexture(ITexture* texture)
{
    post(SRequest{0, texture, nullptr});
}

void CForceCommitRequests::postShader(const boost::intrusive_ptr<CMaterial>& material)
{
    post(SRequest{0, nullptr, material});
}

void CForceCommitRequests::post(SRequest request)
{
    u64 id = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_driver == nullptr) {
            return;
        }
        id = m_nextId++;
        request.id = id;
        m_pending.push_back(std::move(request));
    }
    auto* task = new CTask(shared_from_this(), id);
    if (task == nullptr) {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::erase_if(m_pending, [id](const SRequest& pending) { return pending.id == id; });
        return;
    }
    getEngineTaskManager(EETK_GRAPHICS).PushTask(task, true);
}

void CForceCommitRequests::run(u64 id)
{
    SRequest request{};
    IVideoDriver* driver = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
            if (it->id == id) {
                request = std::move(*it);
                m_pending.erase(it);
                driver = m_driver;
                break;
            }
        }
    }
    // Cancelled: the driver has already let go of what the request held.
    if (driver == nullptr) {
        return;
    }
    // The driver is torn down on the thread that pumps this queue, so it
    // cannot go while the request runs; the lock is not held here because
    // a request run off the main thread queues itself again.
    if (request.texture) {
        driver->forceCommitTexture(request.texture.get());
    } else {
        driver->forceCommitShader(request.material);
    }
}

void CForceCommitRequests::cancel()
{
    std::vector<SRequest> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        dropped.swap(m_pending);
    }
    // Released outside the lock: a texture's release may call back into
    // its driver.
}

void CForceCommitRequests::detach()
{
    std::vector<SRequest> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_driver = nullptr;
        dropped.swap(m_pending);
    }
}

}  // namespace tessel::video
