/*
 * Manages a buffer whose bytes may live in client memory, in a host copy behind the driver, or in
 * both. setData and map change the content, the dirty flag records that the host copy is behind,
 * and bind passes the work to bindImpl. Where the driver cannot map the way the usage asks,
 * getClientDataRequirement gives the reason, and setData, bind and setUsage then keep or allocate
 * client memory. Ownership, binding and mapping state share m_flags, while m_mappingState packs
 * the access with the nesting depth.
 */
#include "tessel/video/IBuffer.h"

#include <cstring>

#include "tessel/debugger/CGPUDebugger.h"
#include "tessel/os/Printer.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SBufferDesc.h"
#include "zkf/core/Assert.h"

namespace tessel::video {

namespace {

// One group of eight names per value of the access bits: the five kinds with
// the group's suffix, then three unused entries.
#define TESSEL_USAGE_GROUP(suffix) \
    "Static" suffix, "Dynamic" suffix, "Stream" suffix, "System" suffix, "None" suffix, "", "", ""

// The index is the access bits times 8 plus the kind: usage 17 is group 2, kind 1, which reads
// "Dynamic (W)".
constexpr const char* kUsageNames[64] = {
    TESSEL_USAGE_GROUP(""),        TESSEL_USAGE_GROUP(" (R)"),      TESSEL_USAGE_GROUP(" (W)"),
    TESSEL_USAGE_GROUP(" (R,W)"),  TESSEL_USAGE_GROUP(" (W+)"),     TESSEL_USAGE_GROUP(" (R,W+)"),
    TESSEL_USAGE_GROUP(" (W,W+)"), TESSEL_USAGE_GROUP(" (R,W,W+)"),
};

#undef TESSEL_USAGE_GROUP

bool isUsageNone(u8 usage)
{
    return (usage & EBU_KIND_MASK) == EBU_NONE;
}

}  // namespace

const char* getBufferUsageName(u8 usage)
{
    return usage < 64 ? kUsageNames[usage] : "unknown";
}

IBuffer::IBuffer(IVideoDriver* driver, const SBufferDesc& desc)
    : m_driver(driver), m_clientData(desc.clientData), m_size(desc.size), m_usage(desc.usage)
{
    u32 hostCount = desc.hostBufferCount;
    if (hostCount == 0) {
        hostCount = 1;
    } else if (hostCount > TESSEL_MAX_HOST_BUFFER_COUNT) {
        hostCount = TESSEL_MAX_HOST_BUFFER_COUNT;
    }
    const u32 ownBit = desc.ownClientData ? EBF_OWNS_CLIENT_DATA : 0;
    // The host count is stored less one, so a single host takes zero bits.
    m_flags = static_cast<u16>(((hostCount - 1) << EBF_HOST_COUNT_SHIFT) | ownBit | desc.type);
    // Reading the count back shows whether it was clamped; a request for 0 becomes 1 and is
    // reported too.
    if (getHostBufferCount() != desc.hostBufferCount) {
        os::Printer::logf(ELL_WARNING, "buffer count %d clamped between 1 and TESSEL_MAX_HOST_BUFFER_COUNT (= %d)",
                          static_cast<int>(desc.hostBufferCount), static_cast<int>(TESSEL_MAX_HOST_BUFFER_COUNT));
    }
    // Nothing is bound yet, so the buffer starts dirty even without client data, unless its kind
    // is EBU_NONE.
    setDirty(0);
    if (debugger::CGPUDebugger* tools = debugger::CGPUDebugger::getInstance()) {
        tools->registerBuffer(this);
    }
}

IBuffer::~IBuffer()
{
    // Comes before the memory is freed, so the debugger no longer lists the buffer while it is
    // torn down.
    unregisterFromGPUDebugger();
    if (ownsClientData() && m_clientData != nullptr) {
        // Owned memory is released as a u8 array, so data handed over with ownership must come
        // from new u8[].
        delete[] static_cast<u8*>(m_clientData);
    }
}

void IBuffer::unregisterFromGPUDebugger()
{
    if (debugger::CGPUDebugger* tools = debugger::CGPUDebugger::getInstance()) {
        tools->unregisterBuffer(this);
    }
}

// Returns the first reason that applies, or ECDR_NONE when the buffer can do without client
// memory. Reading is tested before writing, so a read-write usage on a driver with no mapping at
// all reports ECDR_NO_READ_MAPPING.
u32 IBuffer::getClientDataRequirement(u8 usage) const
{
    // A buffer made without a driver (tests, tools) can map nothing.
    const bool canMap = m_driver != nullptr && m_driver->queryFeature(EVDF_HW_MAP_BUFFER);
    const bool canMapRead = m_driver != nullptr && m_driver->queryFeature(EVDF_HW_MAP_BUFFER_READ);
    if ((usage & EBU_READ) != 0 && !canMapRead) {
        return ECDR_NO_READ_MAPPING;
    }
    if ((usage & EBU_WRITE) != 0 && !canMap) {
        return ECDR_NO_MAPPING;
    }
    if ((usage & EBU_WRITE_ALL_HOSTS) != 0 && getHostBufferCount() > 1) {
        return ECDR_MULTIPLE_HOSTS;
    }
    return ECDR_NONE;
}

// The last text is also the fallback, so callers test for ECDR_NONE before asking.
const char* IBuffer::getClientDataReasonText(u32 reason)
{
    if ((reason & ECDR_NO_READ_MAPPING) != 0) {
        return "driver does not support mapping buffers in read mode";
    }
    if ((reason & ECDR_NO_MAPPING) != 0) {
        return "driver does not support mapping buffers";
    }
    return "syncing multiple host buffers is currently only possible via client data";
}

// The new bytes are uninitialised, and client memory the buffer owned before is freed by setData.
void IBuffer::allocateClientData()
{
    setData(new u8[m_size], true);
}

// Replaces the client memory, and takes it over if own is set. Null asks to drop it, which is
// granted when the usage can be served by mapping or the size is 0; otherwise a substitute is kept
// and an error logged.
void IBuffer::setData(void* data, bool own)
{
    void* const old = m_clientData;
    if (data == nullptr && m_size != 0) {
        const u32 reason = getClientDataRequirement(m_usage);
        if (reason != ECDR_NONE) {
            const char* kept = nullptr;
            if (old != nullptr) {
                if (!ownsClientData()) {
                    // Lent memory may be freed by its owner after this call, so the buffer needs a
                    // copy of its own.
                    u8* copy = new u8[m_size];
                    std::memcpy(copy, old, m_size);
                    data = copy;
                    kept = "created a copy of current client data for safety";
                } else {
                    // Putting the old pointer back makes the comparison below equal, so the block
                    // is not freed.
                    data = old;
                    kept = "current data kept";
                }
            } else {
                data = new u8[m_size];
                kept = isBound() ? "new client data allocated but host content is lost"
                                 : "forced allocation of client data";
            }
            own = true;
            os::Printer::logf(ELL_ERROR, "can not assign null client data to buffer with usage %s because %s; %s",
                              getBufferUsageName(m_usage), getClientDataReasonText(reason), kept);
        } else if (isBound() && isDirty()) {
            os::Printer::log("setting data of buffer to NULL but buffer is bound and dirty; did you forget to bind?",
                             ELL_WARNING);
        }
    }
    // Passing the current pointer again must not free it, though it may still change who owns it.
    if (data != old) {
        if (ownsClientData() && old != nullptr) {
            delete[] static_cast<u8*>(old);
        }
        m_clientData = data;
    }
    // With null data the ownership bit is set as well; the places that free check the pointer
    // first.
    if (data == nullptr || own) {
        setFlagBits(EBF_OWNS_CLIENT_DATA);
    } else {
        clearFlagBits(EBF_OWNS_CLIENT_DATA);
    }
    setDirty(0);
}

void IBuffer::setDirty(u16 bits)
{
    if (isUsageNone(m_usage)) {
        return;
    }
    setFlagBits(bits);
    // A bound buffer without client data has its content in the host copy alone, so there is
    // nothing to upload and it is not marked dirty.
    if (m_clientData != nullptr || !isBound()) {
        setFlagBits(EBF_DIRTY);
    }
}

void IBuffer::bind(u32 bindFlags, u32 extra)
{
    if ((isBound() && !isDirty()) || isUsageNone(m_usage)) {
        return;
    }
    bindImpl(bindFlags, extra);
    if (m_clientData != nullptr) {
        return;
    }
    const u32 reason = getClientDataRequirement(m_usage);
    if (reason == ECDR_NONE) {
        return;
    }
    os::Printer::logf(ELL_WARNING,
                      "binding buffer with usage %s with no client data forced reallocation of client data %s",
                      getBufferUsageName(m_usage), getClientDataReasonText(reason));
    // setData marks the buffer dirty again, so the next bind calls bindImpl once more.
    allocateClientData();
}

void IBuffer::releaseHostBuffers()
{
    unbindImpl(6, 0);
    // The bound bit has to go before setDirty, which would otherwise skip the dirty flag for a
    // buffer without client data.
    clearFlagBits(EBF_BOUND | EBF_BIND_FAILED);
    setDirty(0);
}

void IBuffer::unbind(u32 a, u32 b)
{
    if (!isBound()) {
        return;
    }
    unbindImpl(a, b);
    clearFlagBits(EBF_BOUND | EBF_BIND_FAILED);
    setDirty(0);
}

// Returns a pointer to the requested range, or null on failure. Client memory is preferred, and
// the driver is asked only when there is none. Each successful call needs its own unmap.
void* IBuffer::map(u32 access, u32 offset, u32 size, u32 mapFlags)
{
    if (m_mappedPointer != nullptr) {
        // The depth has five bits; a deeper nest would corrupt the access.
        if (getMapDepth() == MAP_DEPTH_MASK) {
            ZKF_ASSERT_MSG(false, "buffer mapped %u times without unmap", static_cast<unsigned>(MAP_DEPTH_MASK));
            return nullptr;
        }
        // A nest reads through the outer mapping's pointer, so its whole
        // range must lie inside that mapping: anything past it would be
        // memory the mapping does not cover.
        const bool inside =
            offset >= m_mapOffset && offset - m_mapOffset <= m_mapSize && size <= m_mapSize - (offset - m_mapOffset);
        if (!inside) {
            ZKF_ASSERT_MSG(false, "nested map of bytes [%u, %u + %u) outside the current mapping [%u, %u + %u)", offset,
                           offset, size, m_mapOffset, m_mapOffset, m_mapSize);
            return nullptr;
        }
        // Adds to the depth in the low bits; the access and flags of the outermost map stay in
        // force, and those of this call are ignored.
        ++m_mappingState;
        return static_cast<u8*>(m_mappedPointer) + (offset - m_mapOffset);
    }
    // Subtracting avoids overflow: with 100 bytes, offset 40 and size 0xFFFFFFF0 would add up to
    // 24 and pass, but the size exceeds the 60 bytes left.
    if (offset > m_size || size > m_size - offset) {
        ZKF_ASSERT_MSG(false, "map of bytes [%u, %u + %u) outside a buffer of %u bytes", offset, offset, size, m_size);
        return nullptr;
    }
    const u8 access3 = static_cast<u8>((access & 0x7) << MAP_ACCESS_SHIFT);
    if (m_clientData != nullptr) {
        m_mappingState = static_cast<u8>(access3 | 1);
        m_mapOffset = offset;
        m_mapSize = size;
        m_mappedPointer = static_cast<u8*>(m_clientData) + offset;
        // The upload flag wins when both are given; unmap turns either into the mode for
        // updateRangeImpl.
        if ((mapFlags & EBMF_UPLOAD_AT_UNMAP) != 0) {
            setFlagBits(EBF_UPLOAD_AT_UNMAP);
        } else if ((mapFlags & EBMF_RECORD_RANGE) != 0) {
            setFlagBits(EBF_RECORD_RANGE);
        }
        if (isBound() && (mapFlags & EBMF_EXPLICIT_FLUSH) != 0) {
            setFlagBits(EBF_EXPLICIT_FLUSH);
        }
        return m_mappedPointer;
    }
    if (!isBound()) {
        return nullptr;
    }
    void* mapped = mapImpl(access, offset, size, mapFlags);
    // The mapping state is written after this check, so a failed driver call leaves the buffer
    // unmapped.
    if (mapped == nullptr) {
        return nullptr;
    }
    m_mappingState = static_cast<u8>(access3 | 1);
    m_mapOffset = offset;
    m_mapSize = size;
    m_mappedPointer = mapped;
    setFlagBits(EBF_DRIVER_MAPPING);
    if ((mapFlags & EBMF_EXPLICIT_FLUSH) != 0 && m_driver != nullptr &&
        m_driver->queryFeature(EVDF_HW_MAP_EXPLICIT_FLUSH)) {
        setFlagBits(EBF_EXPLICIT_FLUSH);
    }
    return mapped;
}

void IBuffer::unmap()
{
    const u32 depth = getMapDepth();
    if (depth == 0) {
        ZKF_ASSERT_MSG(false, "unmap of a buffer that is not mapped");
        return;
    }
    // Inner calls only count down; the upload or driver unmap waits for the outermost one.
    if (depth > 1) {
        --m_mappingState;
        return;
    }
    if ((m_flags & EBF_DRIVER_MAPPING) != 0) {
        unmapImpl();
        clearFlagBits(EBF_DRIVER_MAPPING | EBF_EXPLICIT_FLUSH);
    } else {
        const u32 access = getMapAccess();
        // Read-only access changed nothing, and an unbound buffer has no host copy to update.
        if (isBound() && (access == EBMA_WRITE || access == EBMA_READ_WRITE)) {
            u32 mode = 0;
            if ((m_flags & EBF_UPLOAD_AT_UNMAP) != 0) {
                mode = 16;
            } else if ((m_flags & EBF_RECORD_RANGE) != 0) {
                mode = 256;
            }
            // Must run before the offset, size and pointer are cleared below. The whole mapped
            // range is passed on, whatever part was written.
            updateRangeImpl(m_mapOffset, m_mapSize, m_mappedPointer, mode, 0);
        }
        clearFlagBits(EBF_EXPLICIT_FLUSH | EBF_UPLOAD_AT_UNMAP | EBF_RECORD_RANGE);
    }
    m_mappingState = 0;
    m_mapSize = 0;
    m_mapOffset = 0;
    m_mappedPointer = nullptr;
}

// Returns true when the size changed, in which case a bound buffer also gives up its host buffers;
// with an equal size just the client data is replaced.
bool IBuffer::reset(u32 size, void* data, bool own)
{
    if (size == m_size) {
        setData(data, own);
        return false;
    }
    if (isBound()) {
        releaseHostBuffers();
    }
    m_size = size;
    setData(data, own);
    return true;
}

u8 IBuffer::setUsage(u8 usage)
{
    const u8 old = m_usage;
    if ((usage & EBU_KIND_MASK) != (old & EBU_KIND_MASK)) {
        if (isBound()) {
            releaseHostBuffers();
        }
        // The new kind must be in place before setDirty, which does nothing for EBU_NONE: a change
        // from that kind would otherwise leave the buffer unmarked. The access bits follow at the
        // end.
        m_usage = static_cast<u8>(usage & EBU_KIND_MASK);
        setDirty(0);
    }
    if ((usage & EBU_ACCESS_MASK) != (old & EBU_ACCESS_MASK) && m_clientData == nullptr) {
        // Asks about the new usage, as m_usage does not hold its access bits yet.
        const u32 reason = getClientDataRequirement(usage);
        if (reason != ECDR_NONE) {
            os::Printer::logf(ELL_WARNING,
                              "changing buffer usage from %s to %s forced reallocation of client data because %s%s",
                              getBufferUsageName(old), getBufferUsageName(usage), getClientDataReasonText(reason),
                              isBound() ? "; host copy content is lost" : "");
            // The size is unchanged, so this goes straight to setData, which takes ownership of
            // the new block.
            reset(m_size, new u8[m_size], true);
        }
    }
    m_usage = usage;
    // Gives the access bits of the new usage, not the previous ones.
    return static_cast<u8>(usage & EBU_ACCESS_MASK);
}

}  // namespace tessel::video
