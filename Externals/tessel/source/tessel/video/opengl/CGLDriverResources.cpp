#include "CGLDriverResources.h"

#include <utility>

#include "tessel/EngineTaskManagers.h"
#include "tessel/video/opengl/CCommonGLDriverBuffer.h"
#include "tessel/video/opengl/CCommonGLDriverTexture.h"
#include "zkf/task/Task.h"
#include "zkf/task/TaskManager.h"

namespace tessel::video {

// Carries one deletion to the thread that pumps the graphics queue. It holds
// the record rather than the driver, which may be gone by then.
class CGLDriverResources::CTask : public zkf::Task {
public:
    CTask(std::shared_ptr<CGLDriverResources> resources, u64 id)
        : zkf::Task(true), m_resources(std::move(resources)), m_id(id)
    {
    }
    void Run() override { m_resources->run(m_id); }

private:
    std::shared_ptr<CGLDriverResources> m_resources;
    u64 m_id;
};

void CGLDriverResources::add(CCommonGLDriver::CBuffer* buffer)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_driver != nullptr) {
        m_buffers.insert(buffer);
    }
}

void CGLDriverResources::add(CCommonGLDriver::CTexture* texture)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_driver != nullptr) {
        m_textures.insert(texture);
    }
}

void CGLDriverResources::remove(CCommonGLDriver::CBuffer* buffer, const Release& release)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_driver == nullptr || m_buffers.erase(buffer) == 0) {
        return;
    }
    release(*m_driver);
}

void CGLDriverResources::remove(CCommonGLDriver::CTexture* texture, const Release& release)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_driver == nullptr || m_textures.erase(texture) == 0) {
        return;
    }
    release(*m_driver);
}

void CGLDriverResources::postDeletion(Deletion deletion)
{
    zkf::TaskManager& manager = getEngineTaskManager(EETK_GRAPHICS);
    u64 id = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_driver == nullptr) {
            return;
        }
        if (m_driver->isMainThread() || manager.IsSynchronous()) {
            deletion(*m_driver);
            return;
        }
        id = m_nextId++;
        m_pending.push_back(SDeletion{id, std::move(deletion)});
    }
    manager.PushTask(new CTask(shared_from_this(), id), true);
}

void CGLDriverResources::run(u64 id)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it->id != id) {
            continue;
        }
        const Deletion deletion = std::move(it->deletion);
        m_pending.erase(it);
        // The driver only leaves the record by detaching, which empties the
        // pending list first: a deletion still found here has its driver.
        deletion(*m_driver);
        return;
    }
}

void CGLDriverResources::detach()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_driver == nullptr) {
        return;
    }
    CCommonGLDriver& driver = *m_driver;
    // Without a current context the GL objects are not ours to delete: they
    // go with the context.
    const bool releaseGL = driver.callerHasContext();
    for (CCommonGLDriver::CTexture* texture : m_textures) {
        texture->detachFromDriver(releaseGL);
    }
    m_textures.clear();
    for (CCommonGLDriver::CBuffer* buffer : m_buffers) {
        buffer->detachFromDriver(releaseGL);
    }
    m_buffers.clear();
    // Releasing the textures above may have queued more deletions.
    std::vector<SDeletion> pending;
    pending.swap(m_pending);
    if (releaseGL) {
        for (SDeletion& entry : pending) {
            entry.deletion(driver);
        }
    }
    m_driver = nullptr;
}

}  // namespace tessel::video
