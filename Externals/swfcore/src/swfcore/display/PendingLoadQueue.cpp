/*
 * Holds loads until the player's next pass, then hands each result to its loader. A texture is
 * fetched at once when its request is queued, while a movie request is queued as it stands; both
 * are completed later by the same pass and then freed. Textures come from the host first and from
 * the driver's texture manager second, and the flag saying which one supplied a texture must
 * travel with it, because the two are released differently.
 */
#include "swfcore/display/PendingLoadQueue.h"

#include <atomic>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/HostInterface.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/ProfilerCategories.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/LibraryContext.h"
#include "swfcore/script/Player.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/core/Clock.h"
#include "zkf/core/ProfilerScope.h"
#include "zkf/core/Thread.h"
#include "zkf/task/TaskManager.h"

namespace swfcore {

namespace {

// Relaxed ordering is enough, as this number stands alone and publishes no other data.
std::atomic<uint32_t> sDrainLimitMs{PendingLoadQueue::kDefaultDrainLimitMs};

// Runs the framework tasks queued now (not those they queue in turn, so a
// task that keeps requeueing itself cannot hold this pass for ever), then
// the host's engine work; what is still pending after it.
int32_t pump_pending_tasks()
{
    zkf::TaskManager& tasks = zkf::TaskManager::GetInstance();
    for (int32_t queued = tasks.GetSize(); queued > 0 && tasks.RunOneTask(); --queued) {}
    HostInterface* host = get_host_interface();
    const int32_t enginePending = host != nullptr ? host->runPendingTasks() : 0;
    return tasks.GetSize() + enginePending;
}

}  // namespace

void PendingLoadQueue::setDrainLimitMs(uint32_t ms)
{
    sDrainLimitMs.store(ms, std::memory_order_relaxed);
}

PendingLoadQueue::~PendingLoadQueue()
{
    // The deadline is fixed once for the whole drain. The tasks are pumped before it is tested, so
    // even a limit of 0 gives them one pass.
    const uint64_t deadline = zkf::GetMilliseconds() + sDrainLimitMs.load(std::memory_order_relaxed);
    for (int32_t pending = pump_pending_tasks(); pending > 0; pending = pump_pending_tasks()) {
        if (zkf::GetMilliseconds() >= deadline) {
            log_error("pending loads: gave up waiting for %d queued tasks\n", int(pending));
            break;
        }
        zkf::Thread::Sleep(1);
    }
    // What is still queued is freed without calling its completion.
    for (int32_t i = 0; i < mRequests.size(); ++i) {
        release(mRequests[i]);
    }
    mRequests.clear();
    mPlayer = nullptr;
}

// The queue takes over the request, which must come from the swf allocator since release()
// destroys and frees it by hand. A texture that failed to load is queued all the same, so its
// completion runs with null.
void PendingLoadQueue::enqueue(PendingLoad* request)
{
    if (request == nullptr) {
        return;
    }
    if (!request->isMovie && request->texture == nullptr) {
        request->texture = load_texture(request->path.c_str(), &request->textureFromHost);
    }
    mRequests.push_back(request);
}

void PendingLoadQueue::process()
{
    if (mRequests.size() == 0) {
        return;
    }
    // A completion may queue further loads: those wait for the next advance.
    Array<PendingLoad*> requests;
    requests.resize(mRequests.size());
    for (int32_t i = 0; i < mRequests.size(); ++i) {
        requests[i] = mRequests[i];
    }
    mRequests.clear();
    for (int32_t i = 0; i < requests.size(); ++i) {
        PendingLoad* request = requests[i];
        // A request whose loader is gone skips its completion but is still released.
        ASObject* loader = request->loader.get();
        if (loader != nullptr && request->complete != nullptr) {
            // The completion may drop the last other reference to the loader; this one keeps it
            // alive until the call returns.
            const StrongRef<ASObject> keep(loader);
            request->complete(loader, request->texture);
        }
        // The request's hold on the texture ends here, so a completion that wants to keep the
        // texture needs a hold of its own.
        release(request);
    }
}

void PendingLoadQueue::release(PendingLoad* request)
{
    if (request->texture != nullptr) {
        release_loaded_texture(request->texture, request->textureFromHost);
        request->texture = nullptr;
    }
    request->~PendingLoad();
    swf_free(request, sizeof(PendingLoad));
}

// The caller owns the result and gives it back through release_loaded_texture() with the same
// flag. The flag starts as true and turns false only when the texture manager supplies the
// texture. The size is passed to the host alone.
tessel::video::ITexture* load_texture(const char* name, bool* fromHost, TextureSize* size)
{
    const zkf::debugger::ProfilerScope scope("[SwfCore] loadTexture", name, get_profiler_category(SPC_LOADING));
    if (fromHost != nullptr) {
        *fromHost = true;
    }
    if (name == nullptr) {
        return nullptr;
    }
    tessel::video::ITexture* texture = nullptr;
    if (HostInterface* host = get_host_interface()) {
        if (size != nullptr) {
            host->loadTexture(texture, name, *size);
        } else {
            host->loadTexture(texture, name, 0);
        }
    }
    if (texture != nullptr) {
        return texture;
    }
    LibraryContext* context = get_library_context();
    tessel::video::IVideoDriver* driver = context != nullptr ? context->getDriver() : nullptr;
    tessel::video::CTextureManager* manager = driver != nullptr ? driver->getTextureManager() : nullptr;
    if (manager == nullptr) {
        return nullptr;
    }
    boost::intrusive_ptr<tessel::video::ITexture> found = manager->getTexture(name);
    if (!found) {
        return nullptr;
    }
    if (fromHost != nullptr) {
        *fromHost = false;
    }
    // The caller's reference.
    return found.detach();
}

void release_loaded_texture(tessel::video::ITexture* texture, bool fromHost)
{
    if (texture == nullptr) {
        return;
    }
    if (!fromHost) {
        intrusive_ptr_release(texture);
        return;
    }
    if (HostInterface* host = get_host_interface()) {
        host->releaseTexture(texture);
    }
}

}  // namespace swfcore
