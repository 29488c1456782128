#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"
#include "tessel/video/BufferTypes.h"

namespace tessel::video {

class IVideoDriver;
struct SBufferDesc;

// Bits of a buffer's flags word.
enum E_BUFFER_FLAG : u16 {
    EBF_TYPE_MASK = 0xF,
    EBF_HOST_COUNT_MASK = 0x30,
    EBF_HOST_COUNT_SHIFT = 4,
    EBF_OWNS_CLIENT_DATA = 0x40,
    // The client data is newer than the host buffers.
    EBF_DIRTY = 0x80,
    // The host buffers exist and hold the content.
    EBF_BOUND = 0x100,
    // Set by the driver's class when it could not create the host buffers.
    EBF_BIND_FAILED = 0x200,
    // The current mapping was made by mapImpl, not into client data.
    EBF_DRIVER_MAPPING = 0x400,
    EBF_EXPLICIT_FLUSH = 0x800,
    EBF_UPLOAD_AT_UNMAP = 0x1000,
    // Set by the driver's class; bind treats it like EBF_DIRTY.
    EBF_DIRTY_RANGES = 0x2000,
    EBF_RECORD_RANGE = 0x4000,
    EBF_MEMORY_CATEGORY = 0x8000,
};

// The driver-independent base of vertex, index and pixel buffers. It keeps
// an optional copy of the content in ordinary memory (the client data),
// the usage, the dirty state and the nesting of mappings; everything that
// reaches the graphics API is an Impl operation of the driver's class.
//
// No lock: one buffer is used by one thread at a time. Created only by the
// driver and shared through intrusive pointers.
class IBuffer : public IReferenceCounted {
public:
    ~IBuffer() override;

    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // The dirty byte ranges a driver's buffer class keeps per host buffer
    // (CDirtyRangeSet.h).
    class CDirtyRangeSet;

    // Why a usage needs client data: the driver cannot serve it by mapping.
    enum E_CLIENT_DATA_REASON : u32 {
        ECDR_NONE = 0,
        // Read back, and the driver cannot map for reading.
        ECDR_NO_READ_MAPPING = 8,
        // Written, and the driver cannot map at all.
        ECDR_NO_MAPPING = 16,
        // Written to every host buffer, of which there are several.
        ECDR_MULTIPLE_HOSTS = 32,
    };
    // The reason `usage` needs client data on this buffer, or ECDR_NONE.
    u32 getClientDataRequirement(u8 usage) const;
    static const char* getClientDataReasonText(u32 reason);

    // Replaces the client data. A block the buffer owned is freed; a block it
    // did not own is never freed by it. Null data leaves the buffer owning
    // nothing, unless the usage needs client data: then the current block
    // is kept (as an owned copy when it was borrowed) or a new one is
    // allocated, with an error report.
    virtual void setData(void* data, bool own);
    // Adds `bits` to the flags, with EBF_DIRTY when there is client data or
    // nothing bound yet. A buffer of usage EBU_NONE never becomes dirty.
    virtual void setDirty(u16 bits);
    virtual bool isBound() const { return (m_flags & EBF_BOUND) != 0; }

    // Creates or updates the host buffers when they are missing or stale;
    // `bindFlags` are E_BUFFER_BIND_FLAG bits.
    void bind(u32 bindFlags, u32 extra);
    // Releases the host buffers; the next bind recreates them.
    void unbind(u32 a, u32 b);

    // The first mapped byte, or null (no client data and nothing bound, the
    // driver cannot map, or a range outside the buffer). While mapped,
    // further maps only nest and return the address of their offset inside
    // the current mapping; an offset outside it is reported and refused, as
    // the address would be another object's memory. Every non-null map is
    // matched by one unmap.
    void* map(u32 access, u32 offset, u32 size, u32 mapFlags);
    // Ends one nesting level; the last one ends the mapping and hands a
    // written client-data range to the driver.
    void unmap();

    // Resizes and replaces the client data; true when the size changed, in
    // which case the host buffers are released first.
    bool reset(u32 size, void* data, bool own);
    // Answers the new access bits.
    u8 setUsage(u8 usage);

    IVideoDriver* getDriver() const { return m_driver; }
    void* getClientData() const { return m_clientData; }
    u32 getSize() const { return m_size; }
    u16 getFlags() const { return m_flags; }
    u8 getUsage() const { return m_usage; }
    E_BUFFER_TYPE getType() const { return static_cast<E_BUFFER_TYPE>(m_flags & EBF_TYPE_MASK); }
    u32 getHostBufferCount() const { return ((m_flags & EBF_HOST_COUNT_MASK) >> EBF_HOST_COUNT_SHIFT) + 1; }
    bool ownsClientData() const { return (m_flags & EBF_OWNS_CLIENT_DATA) != 0; }
    bool isDirty() const { return (m_flags & (EBF_DIRTY | EBF_DIRTY_RANGES)) != 0; }

    bool isMapped() const { return m_mappedPointer != nullptr; }
    // Nested map calls of the current mapping; 0 when not mapped.
    u32 getMapDepth() const { return m_mappingState & MAP_DEPTH_MASK; }
    u32 getMapAccess() const { return m_mappingState >> MAP_ACCESS_SHIFT; }
    u32 getMapOffset() const { return m_mapOffset; }
    u32 getMapSize() const { return m_mapSize; }

    // A new buffer of the same driver made from `desc`.
    virtual boost::intrusive_ptr<IBuffer> clone(const SBufferDesc& desc) const = 0;

    // The driver's buffer classes call this first in their destructors, so
    // that the developer tools' registry of live buffers never lists a
    // buffer that is half gone. Nothing when no engine debugger exists.
    void unregisterFromGPUDebugger();

protected:
    IBuffer(IVideoDriver* driver, const SBufferDesc& desc);

    virtual void bindImpl(u32 bindFlags, u32 extra) = 0;
    virtual void unbindImpl(u32 a, u32 b) = 0;
    // The address of the host buffer's range, or null.
    virtual void* mapImpl(u32 access, u32 offset, u32 size, u32 mapFlags) = 0;
    virtual void unmapImpl() = 0;
    virtual void flushMappedRangeImpl(u32 offset, u32 size) = 0;
    // `mode` 16 uploads at once, 256 only records the range, 0 marks the
    // buffer dirty and records the range.
    virtual void updateRangeImpl(u32 offset, u32 size, const void* data, u32 mode, u32 extra) = 0;
    // Merges `ranges` (sorted) into the set of the host buffer that receives
    // changes, with `gap`, then updates with `updateFlags`.
    virtual void addDirtyRangesImpl(const CDirtyRangeSet& ranges, u32 gap, u32 updateFlags) = 0;

    void setFlagBits(u16 bits) { m_flags = static_cast<u16>(m_flags | bits); }
    void clearFlagBits(u16 bits) { m_flags = static_cast<u16>(m_flags & ~bits); }
    // The driver went before the buffer: from now on the buffer works as one
    // made without a driver.
    void forgetDriver() { m_driver = nullptr; }

private:
    static constexpr u8 MAP_DEPTH_MASK = 0x1F;
    static constexpr u8 MAP_ACCESS_SHIFT = 5;

    void releaseHostBuffers();
    // A new owned block of m_size bytes as client data (not initialised).
    void allocateClientData();

    IVideoDriver* m_driver;
    void* m_clientData;
    void* m_mappedPointer = nullptr;
    u32 m_size;
    u32 m_mapOffset = 0;
    u32 m_mapSize = 0;
    u16 m_flags;
    u8 m_usage;
    // Depth in bits 0-4, the outermost map's access in bits 5-7.
    u8 m_mappingState = 0;
};

}  // namespace tessel::video
