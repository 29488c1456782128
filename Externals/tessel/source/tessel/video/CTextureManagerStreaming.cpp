// The texture manager's streaming: loads queued as tasks, eviction, and the
// proxy drawn while a texture streams in.
#include <boost/intrusive_ptr.hpp>

#include "tessel/EngineTaskManagers.h"
#include "tessel/io/IReadFile.h"
#include "tessel/os/Printer.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/IImageLoader.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "tessel/video/SScopedTextureManagerFlag.h"
#include "tessel/video/STextureDesc.h"
#include "zkf/core/Thread.h"
#include "zkf/task/Task.h"
#include "zkf/task/TaskManager.h"

namespace tessel::video {

namespace {

// Gives a texture's driver storage back on the thread that pumps the engine
// queue.
class CTextureReleaseTask : public zkf::Task {
public:
    explicit CTextureReleaseTask(const boost::intrusive_ptr<ITexture>& texture) : zkf::Task(true), m_texture(texture) {}
    void Run() override { m_texture->unbind(4, 0); }

private:
    boost::intrusive_ptr<ITexture> m_texture;
};

// Loads a streamed texture's data on whichever thread pumps its queue.
class CTextureLoadTask : public zkf::Task {
public:
    CTextureLoadTask(CTextureManager& manager, const boost::intrusive_ptr<ITexture>& texture, bool discard,
                     bool bindAfterLoad)
        : zkf::Task(true), m_manager(manager), m_texture(texture), m_discard(discard), m_bindAfterLoad(bindAfterLoad)
    {
    }
    void Run() override { m_manager.runLoadingRequest(m_texture, m_discard, m_bindAfterLoad); }

private:
    CTextureManager& m_manager;
    boost::intrusive_ptr<ITexture> m_texture;
    bool m_discard;
    bool m_bindAfterLoad;
};

// Runs at once when the queue works synchronously, else queues the task.
void startTask(E_ENGINE_TASK_KIND kind, zkf::Task* task)
{
    zkf::TaskManager& queue = getEngineTaskManager(kind);
    if (queue.IsSynchronous()) {
        zkf::Task::Execute(task);
        delete task;
        return;
    }
    queue.PushTask(task, true);
}

s32 shiftedExtent(s32 size, u32 shift)
{
    const s32 value = shift < 31 ? size >> shift : 0;
    return value > 0 ? value : 1;
}

}  // namespace

u32 CTextureManager::shrinkDescription(STextureDesc& desc, u32 keep)
{
    const u32 full =
        getMipmapLevelCount(static_cast<u32>(desc.width), static_cast<u32>(desc.height), static_cast<u32>(desc.depth));
    u32 skip = keep < full ? full - keep : 0u;
    const SPixelFormatDesc& format = getPixelFormatDesc(desc.pixelFormat);
    const s32 blockWidth = format.BlockWidth ? format.BlockWidth : 1;
    const s32 blockHeight = format.BlockHeight ? format.BlockHeight : 1;
    const s32 blockDepth = format.BlockDepth ? format.BlockDepth : 1;
    // A level smaller than one block cannot be stored: keep larger levels.
    while (skip > 0 &&
           (shiftedExtent(desc.width, skip) < blockWidth || shiftedExtent(desc.height, skip) < blockHeight ||
            shiftedExtent(desc.depth, skip) < blockDepth)) {
        --skip;
    }
    desc.width = shiftedExtent(desc.width, skip);
    desc.height = shiftedExtent(desc.height, skip);
    desc.depth = shiftedExtent(desc.depth, skip);
    return full - skip;
}

void CTextureManager::evict(ITexture* texture, bool mayBeOffMainThread)
{
    if (!texture) {
        return;
    }
    // Its bytes no longer count, so that its next load can be listed again.
    if (const boost::intrusive_ptr<ITextureMemoryProvider> provider = texture->getMemoryProvider()) {
        provider->release(texture);
    }
    dropTextureData(texture, mayBeOffMainThread);
}

void CTextureManager::dropTextureData(ITexture* texture, bool mayBeOffMainThread)
{
    if (!texture) {
        return;
    }
    texture->setData(nullptr, true, false);
    texture->clearDirty(ITexture::ED_LOAD_PENDING);
    // The data is gone even where the driver keeps no storage to unbind.
    if (!(texture->getFlags() & ITexture::EF_BOUND)) {
        texture->setFlags(ITexture::EF_LOADED, false);
    }
    if (!mayBeOffMainThread || zkf::Thread::IsMainThread()) {
        texture->unbind(4, 0);
        return;
    }
    // Driver storage goes on the main thread; the caller does not wait.
    startTask(EETK_GRAPHICS, new CTextureReleaseTask(boost::intrusive_ptr<ITexture>(texture)));
}

void CTextureManager::postLoadingRequest(const boost::intrusive_ptr<ITexture>& texture)
{
    os::Printer::logf(ELL_DEBUG, "- TASK: creating loading task for texture: %s", texture->getName());
    texture->m_s->dirty |= ITexture::ED_LOAD_PENDING;
    const bool discard = !getFlag(ETMO_KEEP_CLIENT_DATA);
    const bool bindAfterLoad = getFlag(ETMO_BIND_ON_CREATE);
    if (zkf::Thread::IsMainThread()) {
        startTask(EETK_BACKGROUND, new CTextureLoadTask(*this, texture, discard, bindAfterLoad));
        return;
    }
    runLoadingRequest(texture, discard, bindAfterLoad);
}

void CTextureManager::runLoadingRequest(const boost::intrusive_ptr<ITexture>& texture, bool discard, bool bindAfterLoad)
{
    if (!texture) {
        return;
    }
    const boost::intrusive_ptr<ITextureMemoryProvider> provider = texture->getMemoryProvider();
    if (provider && (!provider->reserve(texture->getDataSize()) || !provider->acquire(texture.get()))) {
        os::Printer::logf(ELL_DEBUG, "- TASK: not enough memory to load texture: %s", texture->getSourcePath().c_str());
        texture->clearDirty(ITexture::ED_LOAD_PENDING);
        return;
    }
    // A load that fails gives its bytes back, or its retry could never be
    // listed.
    const auto fail = [&provider, &texture]() {
        if (provider) {
            provider->release(texture.get());
        }
        texture->clearDirty(ITexture::ED_LOAD_PENDING);
    };
    boost::intrusive_ptr<io::IReadFile> file = openSourceFile(texture.get());
    boost::intrusive_ptr<IImageLoader> loader = file ? findLoader(file.get()) : nullptr;
    STextureDesc desc;
    if (file && (!loader || !loader->loadHeader(file.get(), desc))) {
        os::Printer::logf(ELL_ERROR, "loading %s: corrupt header", file->getFileName());
        fail();
        return;
    }
    if (file) {
        os::Printer::logf(ELL_DEBUG, "- TASK: loading texture: %s", file->getFileName());
    }
    // A missing file or a failed load must not leave a texture marked
    // loaded that nothing retries: the next use asks again.
    bool loaded = false;
    if (file) {
        SScopedTextureManagerFlag noLoadOnLock(this, ETMO_LOAD_ON_LOCK, false);
        loaded = loader->loadData(file.get(), desc, texture);
    }
    if (!loaded) {
        os::Printer::logf(ELL_ERROR, "loading %s: failed to load data", texture->getName());
        fail();
        return;
    }
    const u32 flags = discard ? 5u : 4u;
    const bool bound = (texture->getFlags() & ITexture::EF_BOUND) != 0;
    if (bound ? (texture->getClientData() && (texture->getDirtyFlags() & ITexture::ED_UPLOAD)) : bindAfterLoad) {
        texture->bind(flags, 0);
    }
}

boost::intrusive_ptr<ITexture> CTextureManager::getUsableTexture(ITexture* texture)
{
    if (!texture) {
        return nullptr;
    }
    boost::intrusive_ptr<ITexture> self(texture);
    const boost::intrusive_ptr<ITextureMemoryProvider> provider = texture->getMemoryProvider();
    if ((texture->getFlags() & ITexture::EF_LOADED) || !provider) {
        return self;
    }
    if (!provider->keepsDataResident(texture) && !(texture->getDirtyFlags() & ITexture::ED_LOAD_PENDING)) {
        postLoadingRequest(self);
    }
    boost::intrusive_ptr<ITexture> proxy = texture->getProxy();
    // The proxy is reused while its last bind did not fail: on a driver
    // without storage (the null driver) it is never bound at all.
    if (!proxy || (proxy->getFlags() & ITexture::EF_BIND_FAILED)) {
        proxy = makeProxy(texture, provider.get());
        if (!proxy) {
            return self;
        }
    }
    proxy->copySamplingState(self);
    return proxy;
}

boost::intrusive_ptr<ITexture> CTextureManager::makeProxy(ITexture* texture, ITextureMemoryProvider* provider)
{
    boost::intrusive_ptr<io::IReadFile> file = openSourceFile(texture);
    boost::intrusive_ptr<IImageLoader> loader = file ? findLoader(file.get()) : nullptr;
    STextureDesc desc;
    if (!file || !loader || !loader->loadHeader(file.get(), desc)) {
        os::Printer::logf(ELL_ERROR, "loading %s: corrupt header", file ? file->getFileName() : texture->getName());
        return nullptr;
    }
    STextureDesc small = desc;
    shrinkDescription(small, provider->getProxyLevelCount(texture));
    boost::intrusive_ptr<ITexture> proxy = m_driver ? m_driver->createTexture(texture->getName(), small) : nullptr;
    if (!proxy) {
        return nullptr;
    }
    texture->setProxy(proxy);
    bool filled = false;
    {
        SScopedTextureManagerFlag noLoadOnLock(this, ETMO_LOAD_ON_LOCK, false);
        filled = loader->loadData(file.get(), desc, proxy);
    }
    if (!filled) {
        os::Printer::logf(ELL_ERROR, "loading %s: failed to load data", file->getFileName());
        texture->setProxy(nullptr);
        return nullptr;
    }
    bindTexture(proxy.get());
    return proxy;
}

}  // namespace tessel::video
