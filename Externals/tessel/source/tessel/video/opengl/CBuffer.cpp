#include "tessel/video/opengl/CBuffer.h"

#include <cstring>

#include "tessel/os/Printer.h"
#include "tessel/video/opengl/CCommonGLDriver.h"
#include "tessel/video/opengl/CGLMainThreadRequest.h"
#include "zkf/mem/MemoryImpl.h"

namespace tessel::video {

namespace {

// How the tracked heap files the driver's short-lived upload copies.
constexpr u32 kUpdateCopyAllocFlags = 0x3000;

}  // namespace

CBuffer::CBuffer(IVideoDriver* driver, const SBufferDesc& desc) : IBuffer(driver, desc)
{
    m_nextCopy = getHostBufferCount() > 1 ? 1 : 0;
}

u32 CBuffer::rotate()
{
    const u32 name = m_names[m_nextCopy];
    m_glFlags = static_cast<u16>(m_glFlags & ~EGLF_DRAWN);
    m_currentCopy = m_nextCopy;
    m_nextCopy = static_cast<u8>((m_nextCopy + 1) % getHostBufferCount());
    return name;
}

bool CBuffer::updateRangeOnMainThread(u32 offset, u32 size, const void* data, u32 flags, u32 timeoutMs)
{
    // Without a driver there is no GL to upload to.
    if (getDriver() == nullptr) {
        return false;
    }
    const bool wait = (flags & EMTU_NO_WAIT) == 0;
    const void* bytes = data;
    // A waiting caller keeps its block alive itself: only a queued upload
    // needs the copy.
    if ((flags & EMTU_COPY) != 0 && !wait && size != 0) {
        void* copy = MemoryImpl::AllocWithFlags(size, kUpdateCopyAllocFlags);
        if (copy == nullptr) {
            os::Printer::log("CBuffer::updateRangeOnMainThread", "out of memory for the update's copy", ELL_ERROR);
            return false;
        }
        std::memcpy(copy, data, size);
        bytes = copy;
    }
    const bool freeAfter = (flags & EMTU_HAND_OVER) != 0 || bytes != data;
    boost::intrusive_ptr<CBuffer> self(this);
    return CGLMainThreadRequest::run(
        *static_cast<const CCommonGLDriver*>(getDriver()),
        [self, offset, size, bytes, flags, freeAfter] {
            self->updateRangeImpl(offset, size, bytes, flags & 0x10, 0);
            if (freeAfter) {
                MemoryImpl::Free(const_cast<void*>(bytes));
            }
        },
        wait, timeoutMs);
}

}  // namespace tessel::video
