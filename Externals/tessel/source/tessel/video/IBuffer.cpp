#include "tessel/video/IBuffer.h"

#include "tessel/os/Printer.h"
#include "tessel/video/SBufferDesc.h"
#include "zkf/core/Assert.h"

namespace tessel::video {

namespace {

// One group of eight names per value of the access bits: the five kinds with
// the group's suffix, then three unused entries.
#define TESSEL_USAGE_GROUP(suffix) \
    "Static" suffix, "Dynamic" suffix, "Stream" suffix, "System" suffix, "None" suffix, "", "", ""

constexpr const char* kUsageNames[64] = {
    TESSEL_USAGE_GROUP(""),        TESSEL_USAGE_GROUP(" (R)"),    TESSEL_USAGE_GROUP(" (W)"),
    TESSEL_USAGE_GROUP(" (R,W)"),  TESSEL_USAGE_GROUP(" (W+)"),   TESSEL_USAGE_GROUP(" (R,W+)"),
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
    m_flags = static_cast<u16>(((hostCount - 1) << EBF_HOST_COUNT_SHIFT) | ownBit | desc.type);
    if (getHostBufferCount() != desc.hostBufferCount) {
        os::Printer::logf(ELL_WARNING, "buffer count %d clamped between 1 and TESSEL_MAX_HOST_BUFFER_COUNT (= %d)",
                          static_cast<int>(desc.hostBufferCount), static_cast<int>(TESSEL_MAX_HOST_BUFFER_COUNT));
    }
    setDirty(0);
}

IBuffer::~IBuffer()
{
    if (ownsClientData() && m_clientData != nullptr) {
        delete[] static_cast<u8*>(m_clientData);
    }
}

void IBuffer::setData(void* data, bool own)
{
    void* const old = m_clientData;
    if (data == nullptr && m_size != 0 && isBound() && isDirty()) {
        os::Printer::log("setting data of buffer to NULL but buffer is bound and dirty; did you forget to bind?",
                         ELL_WARNING);
    }
    if (data != old) {
        if (ownsClientData() && old != nullptr) {
            delete[] static_cast<u8*>(old);
        }
        m_clientData = data;
    }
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
}

void IBuffer::releaseHostBuffers()
{
    unbindImpl(6, 0);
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

void* IBuffer::map(u32 access, u32 offset, u32 size, u32 mapFlags)
{
    if (m_mappedPointer != nullptr) {
        // The depth has five bits; a deeper nest would corrupt the access.
        if (getMapDepth() == MAP_DEPTH_MASK) {
            ZKF_ASSERT_MSG(false, "buffer mapped %u times without unmap", static_cast<unsigned>(MAP_DEPTH_MASK));
            return nullptr;
        }
        ++m_mappingState;
        return static_cast<u8*>(m_mappedPointer) + offset - m_mapOffset;
    }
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
    if (mapped == nullptr) {
        return nullptr;
    }
    m_mappingState = static_cast<u8>(access3 | 1);
    m_mapOffset = offset;
    m_mapSize = size;
    m_mappedPointer = mapped;
    setFlagBits(EBF_DRIVER_MAPPING);
    return mapped;
}

void IBuffer::unmap()
{
    const u32 depth = getMapDepth();
    if (depth == 0) {
        ZKF_ASSERT_MSG(false, "unmap of a buffer that is not mapped");
        return;
    }
    if (depth > 1) {
        --m_mappingState;
        return;
    }
    if ((m_flags & EBF_DRIVER_MAPPING) != 0) {
        unmapImpl();
        clearFlagBits(EBF_DRIVER_MAPPING | EBF_EXPLICIT_FLUSH);
    } else {
        const u32 access = getMapAccess();
        if (isBound() && (access == EBMA_WRITE || access == EBMA_READ_WRITE)) {
            u32 mode = 0;
            if ((m_flags & EBF_UPLOAD_AT_UNMAP) != 0) {
                mode = 16;
            } else if ((m_flags & EBF_RECORD_RANGE) != 0) {
                mode = 256;
            }
            updateRangeImpl(m_mapOffset, m_mapSize, m_mappedPointer, mode, 0);
        }
        clearFlagBits(EBF_EXPLICIT_FLUSH | EBF_UPLOAD_AT_UNMAP | EBF_RECORD_RANGE);
    }
    m_mappingState = 0;
    m_mapSize = 0;
    m_mapOffset = 0;
    m_mappedPointer = nullptr;
}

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
        m_usage = static_cast<u8>(usage & EBU_KIND_MASK);
        setDirty(0);
    }
    m_usage = usage;
    return static_cast<u8>(usage & EBU_ACCESS_MASK);
}

}  // namespace tessel::video
