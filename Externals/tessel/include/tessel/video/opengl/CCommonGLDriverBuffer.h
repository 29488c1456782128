#pragma once

#include <memory>

#include "tessel/video/opengl/CBuffer.h"
#include "tessel/video/opengl/CCommonGLDriver.h"

namespace tessel::video {

// The GL driver's hardware buffer: one to three GL buffer objects filled
// from the client data. Only changed ranges are uploaded, coalesced with the
// driver's gap; with several copies the buffer rotates after each draw, so
// an upload never targets the copy the GPU used last. A thread without a GL
// context hands its work to the main thread, and GL objects whose name the
// main context may have bound are deleted there.
class CCommonGLDriver::CBuffer final : public video::CBuffer {
public:
    CBuffer(CCommonGLDriver* driver, const SBufferDesc& desc);
    ~CBuffer() override;

    boost::intrusive_ptr<IBuffer> clone(const SBufferDesc& desc) const override;

    // Uploads what changed; flag 4 writes by mapping, flag 1 invalidates.
    void update(u32 flags);

    // The driver is going (its resource record calls this, on the main
    // thread): with `releaseGL` the GL objects are deleted now; either way
    // the buffer forgets them and the driver, and its destruction later
    // frees only its own memory.
    void detachFromDriver(bool releaseGL);

protected:
    void bindImpl(u32 bindFlags, u32 extra) override;
    void unbindImpl(u32 a, u32 b) override;
    void* mapImpl(u32 access, u32 offset, u32 size, u32 mapFlags) override;
    void unmapImpl() override;
    void flushMappedRangeImpl(u32 offset, u32 size) override;
    void updateRangeImpl(u32 offset, u32 size, const void* data, u32 mode, u32 extra) override;
    void addDirtyRangesImpl(const CDirtyRangeSet& ranges, u32 gap, u32 updateFlags) override;

private:
    // Only while the driver is there (getDriver() not null).
    CCommonGLDriver& driver() const { return *static_cast<CCommonGLDriver*>(getDriver()); }
    const gl::SDispatch& gl() const { return driver().gl(); }
    u32 target() const;
    // Rotates when the current copy was drawn from since the last rotation
    // and there is another copy; answers whether it did.
    bool rotateIfDrawn();
    // Binds `name` to the target: through the driver's cache on the main
    // thread, directly on another thread with a context.
    void bindName(u32 name);
    // After work on a thread other than the main one: GL's binding there is
    // undone and the main thread binds afresh.
    void finishOffMainThread();
    void uploadRanges(bool rotated, bool useMapping, bool invalidate);
    // Whether writing the current copy may skip GL's synchronisation: only
    // when nothing drew from it since it became current.
    bool mayWriteUnsynchronized() const;
    u32 memoryCounter() const { return (getFlags() & EBF_MEMORY_CATEGORY) != 0 ? 1 : 0; }

    u8* m_scratch = nullptr;
    // How the buffer reaches its driver's record, which outlives the driver.
    std::shared_ptr<CGLDriverResources> m_resources;
};

}  // namespace tessel::video
