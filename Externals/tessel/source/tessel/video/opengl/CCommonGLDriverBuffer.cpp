/*
 * Keeps an engine buffer in GL as up to three copies, so that new data can go into one copy while
 * the GPU may still read another. Binding creates and fills the copies; later writes are recorded
 * as dirty ranges and sent by update, which first moves to the next copy if the current one was
 * drawn from. GL binding goes through the driver's record on the main thread and directly on other
 * threads, which unbind and flush when they finish. Deletion is posted to the driver's shared
 * resource record when the calling thread may not delete the names itself. After detachFromDriver
 * the methods that need GL return early.
 */
#include "tessel/video/opengl/CCommonGLDriverBuffer.h"

#include <cstring>

#include "CGLDriverResources.h"
#include "tessel/core/ProcessBuffer.h"
#include "tessel/debugger/CScopedProfileEvent.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/opengl/CGLMainThreadRequest.h"
#include "tessel/video/opengl/GLRenderStateValues.h"

namespace tessel::video {

namespace {

constexpr gl::GLbitfield kMapReadBit = 0x1;
constexpr gl::GLbitfield kMapWriteBit = 0x2;
constexpr gl::GLbitfield kMapInvalidateRangeBit = 0x4;
constexpr gl::GLbitfield kMapFlushExplicitBit = 0x10;
constexpr gl::GLbitfield kMapUnsynchronizedBit = 0x20;
// Both tables are indexed by the access value, this one for glMapBuffer and the next for
// glMapBufferRange. mapImpl refuses anything above EBMA_READ_WRITE before it indexes them.
constexpr gl::GLenum kMapBufferAccess[3] = {0x88B8, 0x88B9, 0x88BA};
constexpr gl::GLbitfield kMapRangeAccess[3] = {kMapReadBit, kMapWriteBit, kMapReadBit | kMapWriteBit};

// Only the low three bits choose the usage. Anything unknown gives 0, which GL rejects as a usage,
// so bindImpl then takes its failure path.
gl::GLenum glUsageOf(u8 usage)
{
    switch (usage & 0x7) {
    case EBU_STATIC:
        return 0x88E4;
    case EBU_DYNAMIC:
        return 0x88E8;
    case EBU_STREAM:
        return 0x88E0;
    default:
        return 0;
    }
}

// Deletes the GL objects of a released buffer; runs where GL may be called.
void deleteBufferNames(CCommonGLDriver& driver, u32 slot, const u32 (&names)[3], u32 count, u32 current, u32 counter,
                       u32 size)
{
    // GL may hand out a deleted name again, so the driver's record must not go on listing it as
    // bound.
    if (driver.isMainThread() && driver.getBoundBuffer(slot) == names[current]) {
        driver.bindBuffer(slot, 0, 1);
    }
    // Takes back what bindImpl added copy by copy: three copies of 4096 bytes are 12288.
    driver.addVideoMemory(counter, -static_cast<s32>(size * count));
    gl::call(driver.gl().glDeleteBuffers, static_cast<gl::GLsizei>(count), names);
}

}  // namespace

// A null driver is allowed and makes a buffer without GL objects and without a resource record, as
// clone does once the driver has gone.
CCommonGLDriver::CBuffer::CBuffer(CCommonGLDriver* driver, const SBufferDesc& desc) : video::CBuffer(driver, desc)
{
    if (driver != nullptr) {
        m_resources = driver->getResources();
        m_resources->add(this);
    }
}

CCommonGLDriver::CBuffer::~CBuffer()
{
    unregisterFromGPUDebugger();
    // A scratch mapping is the buffer's own memory, whoever is left.
    const bool glMapping = (getFlags() & EBF_DRIVER_MAPPING) != 0 && m_scratch == nullptr;
    // The kind of mapping is worked out before this, because with m_scratch cleared a scratch
    // mapping would look like one of GL's.
    delete[] m_scratch;
    m_scratch = nullptr;
    if (!m_resources) {
        return;
    }
    // Once the driver has gone, it has already deleted the GL objects.
    m_resources->remove(this, [this, glMapping](CCommonGLDriver& /*driver*/) {
        // Unmapping comes first because it binds the current name, which unbindImpl deletes and
        // sets to zero.
        if (glMapping) {
            unmapImpl();
        }
        if (isBound()) {
            unbindImpl(0, 0);
        }
    });
}

// Cuts the buffer off from its driver, deleting the GL objects only if releaseGL is set.
// forgetDriver has to come last, since unbindImpl still needs the driver.
void CCommonGLDriver::CBuffer::detachFromDriver(bool releaseGL)
{
    if (releaseGL && isBound()) {
        unbindImpl(0, 0);
    }
    m_names[0] = m_names[1] = m_names[2] = 0;
    m_glFlags = static_cast<u16>(m_glFlags & ~(EGLF_MUST_REBIND | EGLF_DRAWN));
    clearFlagBits(EBF_BOUND);
    forgetDriver();
}

// Index into gl::kBufferTargets. Types past 3 become 0xFFFFFFFF, which the callers catch with
// their test for 4 or more.
u32 CCommonGLDriver::CBuffer::target() const
{
    const u32 type = getType();
    return type < 4 ? type : 0xFFFFFFFFu;
}

// Moves to the next copy if the current one was drawn from, and tells whether it did. With three
// copies and copy 0 drawn, the write goes to copy 1 and copy 2 is next. A single copy has nowhere
// to go and stays marked as drawn.
bool CCommonGLDriver::CBuffer::rotateIfDrawn()
{
    if (getHostBufferCount() <= 1 || (m_glFlags & EGLF_DRAWN) == 0) {
        return false;
    }
    rotate();
    return true;
}

// After rotateIfDrawn the mark can remain only on a buffer with one copy. GL then has to
// synchronise, or the write could change data that a pending draw still reads.
bool CCommonGLDriver::CBuffer::mayWriteUnsynchronized() const
{
    return (m_glFlags & EGLF_DRAWN) == 0;
}

// The main thread binds through the driver, which keeps a record of bound names; the rebind flag
// is passed in and replaced by the result. Other threads use a context that the record does not
// describe, so they call GL directly.
void CCommonGLDriver::CBuffer::bindName(u32 name)
{
    const u32 slot = target();
    if (driver().isMainThread()) {
        const u32 rebind = driver().bindBuffer(slot, name, m_glFlags & EGLF_MUST_REBIND);
        m_glFlags = static_cast<u16>((m_glFlags & ~EGLF_MUST_REBIND) | rebind);
        return;
    }
    gl::call(gl().glBindBuffer, gl::kBufferTargets[slot], name);
}

// Ends GL work done on another thread's context. A shared object's changes are sure to be seen in
// another context only after the commands were flushed and the object bound there again, hence the
// glFlush and the rebind flag.
void CCommonGLDriver::CBuffer::finishOffMainThread()
{
    if (driver().isMainThread()) {
        return;
    }
    gl::call(gl().glBindBuffer, gl::kBufferTargets[target()], 0u);
    m_glFlags = static_cast<u16>(m_glFlags | EGLF_MUST_REBIND);
    gl::call(gl().glFlush);
}

void CCommonGLDriver::CBuffer::bindImpl(u32 bindFlags, u32 /*extra*/)
{
    // Without a driver there is no GL to bind to.
    if (getDriver() == nullptr) {
        return;
    }
    if (!driver().callerHasContext()) {
        // Holds a reference for as long as the request exists. The call waits, and bind then runs
        // again on a thread that has the context.
        boost::intrusive_ptr<CBuffer> self(this);
        CGLMainThreadRequest::run(
            driver(), [self, bindFlags] { self->bind(bindFlags, 0); }, true, 0);
        return;
    }
    const gl::SDispatch& g = gl();
    if (isBound()) {
        if (isDirty()) {
            update(0);
        }
    } else if (target() < 4) {
        const u32 count = getHostBufferCount();
        const gl::GLenum glTarget = gl::kBufferTargets[target()];
        gl::call(g.glGenBuffers, static_cast<gl::GLsizei>(count), m_names);
        // Empties GL's error queue, so that the check after glBufferData sees only errors from
        // this allocation.
        while (gl::call(g.glGetError) != gl::NO_ERROR) {}
        // Counts the copies already added to the video memory total, so that a failure can take
        // back exactly those.
        u32 created = 0;
        bool failed = false;
        for (; created < count; ++created) {
            if (m_names[created] == 0) {
                failed = true;
                break;
            }
            gl::call(g.glBindBuffer, glTarget, m_names[created]);
            driver().addVideoMemory(memoryCounter(), static_cast<s32>(getSize()));
            gl::call(g.glBufferData, glTarget, static_cast<gl::GLsizeiptr>(getSize()), getClientData(),
                     glUsageOf(getUsage()));
            if (gl::call(g.glGetError) != gl::NO_ERROR) {
                // The failing copy was added to the total before its allocation, so it has to be
                // counted too: if the second of three fails, two sizes are taken back.
                ++created;
                failed = true;
                break;
            }
        }
        if (!failed) {
            clearFlagBits(EBF_DIRTY | EBF_DIRTY_RANGES);
            setFlagBits(EBF_BOUND);
            // Marked as drawn from the start, so the first update moves on to the next copy when
            // there are several.
            m_glFlags = static_cast<u16>(m_glFlags | EGLF_DRAWN);
            if (driver().isMainThread()) {
                // The loop bound the names without going through the driver, so its record is set
                // by hand to the last copy bound.
                driver().m_boundBuffers[target()] = m_names[count - 1];
            }
        } else {
            setFlagBits(EBF_BIND_FAILED);
            driver().addVideoMemory(memoryCounter(), -static_cast<s32>(getSize() * created));
            // glDeleteBuffers ignores zeros, so the whole array can be passed even if some names
            // were not created.
            gl::call(g.glDeleteBuffers, static_cast<gl::GLsizei>(count), m_names);
            m_names[0] = m_names[1] = m_names[2] = 0;
            if (driver().isMainThread()) {
                driver().m_boundBuffers[target()] = 0;
            }
        }
        if (!driver().isMainThread()) {
            gl::call(g.glBindBuffer, glTarget, 0u);
            m_glFlags = static_cast<u16>(m_glFlags | EGLF_MUST_REBIND);
            gl::call(g.glFlush);
        }
    }
    // The client copy is dropped only if binding did not fail; after a failure it may be the only
    // place that has the data.
    if ((getFlags() & EBF_BIND_FAILED) == 0 && (bindFlags & EBBF_RELEASE_CLIENT_DATA) != 0 &&
        getClientData() != nullptr) {
        setData(nullptr, false);
    }
}

// Brings the current copy up to date from the client data. Bit 4 of flags tries to write through a
// mapping, and bit 1 lets that mapping discard the old contents of what it covers.
void CCommonGLDriver::CBuffer::update(u32 flags)
{
    if (target() >= 4 || getDriver() == nullptr) {
        return;
    }
    // Has to come before the bind, because it changes which name is current. It also makes the
    // ranges recorded for the next copy those of the current one.
    const bool rotated = rotateIfDrawn();
    bindName(getCurrentGLName());
    if (!m_ranges[m_currentCopy].empty()) {
        uploadRanges(rotated, (flags & 4) != 0, (flags & 1) != 0);
    } else if (getClientData() != nullptr) {
        const gl::SDispatch& g = gl();
        const gl::GLenum glTarget = gl::kBufferTargets[target()];
        void* mapped = nullptr;
        if ((flags & 4) != 0) {
            gl::GLbitfield bits = kMapWriteBit | ((flags & 1) != 0 ? kMapInvalidateRangeBit : 0);
            bits |= mayWriteUnsynchronized() ? kMapUnsynchronizedBit : 0;
            mapped = gl::call(g.glMapBufferRange, glTarget, 0, static_cast<gl::GLsizeiptr>(getSize()), bits);
        }
        // Mapping may be refused or not asked for; glBufferSubData then does the same upload.
        if (mapped != nullptr) {
            std::memcpy(mapped, getClientData(), getSize());
            gl::call(g.glUnmapBuffer, glTarget);
        } else {
            gl::call(g.glBufferSubData, glTarget, 0, static_cast<gl::GLsizeiptr>(getSize()), getClientData());
        }
        // The other copies have not seen this upload. Recording the whole buffer as a range makes
        // later uploads include it when their turn comes.
        if (getHostBufferCount() > 1) {
            m_ranges[m_currentCopy].add(0, getSize(), driver().getRangeMergeGap());
        }
    }
    clearFlagBits(EBF_DIRTY | EBF_DIRTY_RANGES);
    finishOffMainThread();
}

// Uploads the dirty ranges from the client data. With several copies, each one missed what was
// written while the others were current, so the ranges of all the sets are sent together.
void CCommonGLDriver::CBuffer::uploadRanges(bool rotated, bool useMapping, bool invalidate)
{
    const u32 gap = driver().getRangeMergeGap();
    m_ranges[m_currentCopy].normalize(gap);
    CDirtyRangeSet::SRange* ranges = nullptr;
    u32 count = 0;
    if (getHostBufferCount() == 1) {
        count = m_ranges[0].flatten(ranges);
    } else {
        count = CDirtyRangeSet::flattenSets(m_ranges, getHostBufferCount(), gap, ranges);
        // With three copies, the next copy's old ranges have now reached all three, so its set can
        // start afresh. This must follow flattenSets, which still needs them.
        if (rotated) {
            m_ranges[m_nextCopy].clear();
        }
    }
    const u8* data = static_cast<const u8*>(getClientData());
    if (data == nullptr) {
        // The flattened list is a process buffer and has to be released on this exit as well as at
        // the end.
        core::releaseProcessBuffer(ranges);
        return;
    }
    const gl::SDispatch& g = gl();
    const gl::GLenum glTarget = gl::kBufferTargets[target()];
    gl::GLbitfield bits = kMapWriteBit | (invalidate ? kMapInvalidateRangeBit : 0);
    bits |= mayWriteUnsynchronized() ? kMapUnsynchronizedBit : 0;
    for (u32 i = 0; i < count; ++i) {
        const CDirtyRangeSet::SRange& range = ranges[i];
        // Compares by subtraction so that offset plus size cannot overflow. In a buffer of 100,
        // offset 90 with size 20 is skipped because 20 is more than the 10 left.
        if (range.Offset > getSize() || range.Size > getSize() - range.Offset) {
            continue;
        }
        void* mapped = useMapping ? gl::call(g.glMapBufferRange, glTarget, static_cast<gl::GLintptr>(range.Offset),
                                             static_cast<gl::GLsizeiptr>(range.Size), bits)
                                  : nullptr;
        if (mapped != nullptr) {
            std::memcpy(mapped, data + range.Offset, range.Size);
            gl::call(g.glUnmapBuffer, glTarget);
            continue;
        }
        gl::call(g.glBufferSubData, glTarget, static_cast<gl::GLintptr>(range.Offset),
                 static_cast<gl::GLsizeiptr>(range.Size), data + range.Offset);
    }
    core::releaseProcessBuffer(ranges);
}

// Without bit 0x10 in mode the range is only recorded for a later update. With it the upload
// happens now, or on the main thread if this one has no context. The data argument is used only
// when there is no client copy; otherwise the bytes come from the client data, which must already
// hold the change.
void CCommonGLDriver::CBuffer::updateRangeImpl(u32 offset, u32 size, const void* data, u32 mode, u32 /*extra*/)
{
    if (offset > getSize() || size > getSize() - offset || getDriver() == nullptr) {
        return;
    }
    const u32 gap = driver().getRangeMergeGap();
    if ((mode & 0x10) == 0) {
        if ((mode & 0x100) != 0) {
            setFlagBits(EBF_DIRTY_RANGES);
        } else {
            setDirty(0);
        }
        m_ranges[m_nextCopy].add(offset, size, gap);
        return;
    }
    // The main thread owns the context; any other thread without one hands
    // the upload over, keeping the caller's copy and hand-over flags.
    if (!driver().callerHasContext() && !driver().isMainThread()) {
        updateRangeOnMainThread(offset, size, data, mode, 0);
        return;
    }
    if (getClientData() == nullptr) {
        // With no client copy there is nothing to send later from, so the caller's bytes go
        // straight to GL and no range is recorded.
        rotateIfDrawn();
        bindName(getCurrentGLName());
        gl::call(gl().glBufferSubData, gl::kBufferTargets[target()], static_cast<gl::GLintptr>(offset),
                 static_cast<gl::GLsizeiptr>(size), data);
        finishOffMainThread();
        return;
    }
    m_ranges[m_nextCopy].add(offset, size, gap);
    update(0);
}

void CCommonGLDriver::CBuffer::addDirtyRangesImpl(const CDirtyRangeSet& ranges, u32 gap, u32 updateFlags)
{
    if (getDriver() == nullptr) {
        return;
    }
    // Both features are needed for a write through a mapping; if either is missing, bit 4 is
    // dropped and update uses glBufferSubData.
    if (!driver().queryFeature(EVDF_HW_MAP_BUFFER_RANGE) || !driver().queryFeature(EVDF_HW_MAP_UNSYNCHRONIZED)) {
        updateFlags &= ~4u;
    }
    m_ranges[m_nextCopy].merge(gap, ranges);
    update(updateFlags);
}

// Maps the current copy through GL, or hands out scratch memory when GL cannot map. Null means the
// access is not supported or GL refused it.
void* CCommonGLDriver::CBuffer::mapImpl(u32 access, u32 offset, u32 size, u32 mapFlags)
{
    debugger::CScopedProfileEvent scope(debugger::EPS_MAP_IMPL);
    if (target() >= 4 || access > EBMA_READ_WRITE || getDriver() == nullptr) {
        return nullptr;
    }
    CCommonGLDriver& d = driver();
    if (access != EBMA_WRITE && !d.queryFeature(EVDF_HW_MAP_BUFFER_READ)) {
        return nullptr;
    }
    const gl::SDispatch& g = gl();
    const gl::GLenum glTarget = gl::kBufferTargets[target()];
    if (d.queryFeature(EVDF_HW_MAP_BUFFER_RANGE) || d.queryFeature(EVDF_HW_MAP_BUFFER)) {
        rotateIfDrawn();
        bindName(getCurrentGLName());
        void* mapped = nullptr;
        if (d.queryFeature(EVDF_HW_MAP_BUFFER_RANGE) && g.glMapBufferRange != nullptr) {
            gl::GLbitfield bits = kMapRangeAccess[access];
            bits |= (mapFlags & EBMF_DISCARD) != 0 ? kMapInvalidateRangeBit : 0;
            // Unsynchronised only into a copy nothing drew from yet: the GPU
            // may still read one that was drawn.
            bits |= (mapFlags & EBMF_UNSYNCHRONIZED) != 0 && mayWriteUnsynchronized() ? kMapUnsynchronizedBit : 0;
            bits |= (mapFlags & EBMF_EXPLICIT_FLUSH) != 0 ? kMapFlushExplicitBit : 0;
            mapped = g.glMapBufferRange(glTarget, static_cast<gl::GLintptr>(offset), static_cast<gl::GLsizeiptr>(size),
                                        bits);
        } else {
            // glMapBuffer always maps the whole buffer, so the offset is added here, but only to a
            // pointer that is not null.
            u8* whole = static_cast<u8*>(gl::call(g.glMapBuffer, glTarget, kMapBufferAccess[access]));
            mapped = whole != nullptr ? whole + offset : nullptr;
        }
        // A mapping belongs to the buffer object and not to the binding, so it outlasts this
        // unbind.
        if (!d.isMainThread()) {
            gl::call(g.glBindBuffer, glTarget, 0u);
        }
        return mapped;
    }
    // Scratch memory starts without the buffer's contents, so it can serve only a caller who
    // writes and has given up the old data.
    if (access != EBMA_WRITE || (mapFlags & EBMF_DISCARD) == 0) {
        return nullptr;
    }
    m_scratch = new u8[size];
    m_glFlags = static_cast<u16>(m_glFlags | EGLF_SCRATCH_MAPPING);
    if ((mapFlags & EBMF_EXPLICIT_FLUSH) != 0) {
        setFlagBits(EBF_EXPLICIT_FLUSH);
    }
    return m_scratch;
}

void CCommonGLDriver::CBuffer::unmapImpl()
{
    debugger::CScopedProfileEvent scope(debugger::EPS_UNMAP_IMPL);
    // With the driver gone there is no GL mapping left to end, only scratch memory to free.
    if (getDriver() == nullptr) {
        delete[] m_scratch;
        m_scratch = nullptr;
        m_glFlags = static_cast<u16>(m_glFlags & ~EGLF_SCRATCH_MAPPING);
        return;
    }
    // No rotation here: the call has to reach the same copy that mapImpl mapped.
    bindName(getCurrentGLName());
    const gl::GLenum glTarget = gl::kBufferTargets[target() & 3];
    if ((m_glFlags & EGLF_SCRATCH_MAPPING) != 0) {
        if ((getFlags() & EBF_EXPLICIT_FLUSH) == 0) {
            gl::call(gl().glBufferSubData, glTarget, static_cast<gl::GLintptr>(getMapOffset()),
                     static_cast<gl::GLsizeiptr>(getMapSize()), m_scratch);
        }
        delete[] m_scratch;
        m_scratch = nullptr;
        m_glFlags = static_cast<u16>(m_glFlags & ~EGLF_SCRATCH_MAPPING);
    } else {
        gl::call(gl().glUnmapBuffer, glTarget);
    }
    finishOffMainThread();
}

void CCommonGLDriver::CBuffer::flushMappedRangeImpl(u32 offset, u32 size)
{
    debugger::CScopedProfileEvent scope(debugger::EPS_FLUSH_MAPPED_RANGE_IMPL);
    if (getDriver() == nullptr) {
        return;
    }
    bindName(getCurrentGLName());
    // GL counts this offset from the start of the mapped range, not from the start of the buffer.
    gl::call(gl().glFlushMappedBufferRange, gl::kBufferTargets[target() & 3], static_cast<gl::GLintptr>(offset),
             static_cast<gl::GLsizeiptr>(size));
}

void CCommonGLDriver::CBuffer::unbindImpl(u32 /*a*/, u32 /*b*/)
{
    m_glFlags = static_cast<u16>(m_glFlags & ~(EGLF_MUST_REBIND | EGLF_DRAWN));
    if (target() >= 4 || m_names[0] == 0 || getDriver() == nullptr) {
        m_names[0] = m_names[1] = m_names[2] = 0;
        return;
    }
    CCommonGLDriver& d = driver();
    const u32 slot = target();
    // Everything the deletion needs is copied into locals, because a posted deletion may run after
    // this buffer has been destroyed.
    u32 names[3] = {m_names[0], m_names[1], m_names[2]};
    const u32 count = getHostBufferCount();
    const u32 current = m_currentCopy;
    const u32 counter = memoryCounter();
    const u32 size = getSize();
    // Deleting a name unbinds it only in the context that deletes it, so a name bound in the main
    // context is left for that context to delete.
    const bool boundInMainContext = d.getBoundBuffer(slot) == names[current];
    if ((!d.isMainThread() && boundInMainContext) || !d.callerHasContext()) {
        // The main context may still have the name bound: it deletes it.
        // The deletion goes through the driver's record, which the driver
        // empties when it goes.
        m_resources->postDeletion([slot, names, count, current, counter, size](CCommonGLDriver& owner) {
            deleteBufferNames(owner, slot, names, count, current, counter, size);
        });
    } else {
        deleteBufferNames(d, slot, names, count, current, counter, size);
    }
    m_names[0] = m_names[1] = m_names[2] = 0;
}

// Makes a new buffer from desc. When the contents exist only in GL and can be read back, they are
// copied into the new buffer's client data; in the other cases desc is used as it is.
boost::intrusive_ptr<IBuffer> CCommonGLDriver::CBuffer::clone(const SBufferDesc& desc) const
{
    if (getDriver() == nullptr) {
        return new CBuffer(nullptr, desc);
    }
    CCommonGLDriver& d = driver();
    if (getClientData() != nullptr || !d.queryFeature(EVDF_HW_MAP_BUFFER_READ) || !isBound()) {
        return new CBuffer(&d, desc);
    }
    // Mapping changes the buffer's bookkeeping but not its contents, so constness is cast away for
    // the read.
    auto* self = const_cast<CBuffer*>(this);
    const void* mapped = self->map(EBMA_READ, 0, getSize(), 0);
    if (mapped == nullptr) {
        return new CBuffer(&d, desc);
    }
    SBufferDesc copy = desc;
    u8* bytes = new u8[getSize()];
    std::memcpy(bytes, mapped, getSize());
    copy.clientData = bytes;
    // Passes the new array to the copy, which is why it is not deleted here.
    copy.ownClientData = true;
    copy.size = getSize();
    boost::intrusive_ptr<IBuffer> result = new CBuffer(&d, copy);
    self->unmap();
    return result;
}

}  // namespace tessel::video
