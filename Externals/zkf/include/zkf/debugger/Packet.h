#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "zkf/debugger/DebugAlloc.h"

namespace zkf::debugger {

// A standard allocator over the debugger heap, so that texts the tools keep
// are counted with the tools and never seen by the memory monitor.
template <typename T>
struct DebugStdAllocator {
    using value_type = T;
    DebugStdAllocator() = default;
    template <typename U>
    DebugStdAllocator(const DebugStdAllocator<U>&)
    {
    }
    T* allocate(size_t n)
    {
        void* block = Alloc(n * sizeof(T));
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* p, size_t) { Free(p); }
    template <typename U>
    bool operator==(const DebugStdAllocator<U>&) const
    {
        return true;
    }
};

using DebugString = std::basic_string<char, std::char_traits<char>, DebugStdAllocator<char>>;

// The payload of one message under construction, little-endian whatever the
// processor. The byte vector only grows and is kept from message to message,
// so steady traffic allocates nothing; the payload size, not the vector's
// length, says what is sent.
class PacketWriter {
public:
    PacketWriter() = default;
    ~PacketWriter();

    PacketWriter(const PacketWriter&) = delete;
    PacketWriter& operator=(const PacketWriter&) = delete;

    PacketWriter& Begin(int32_t type);
    PacketWriter& WriteBytes(const void* data, size_t n);
    // The text's bytes and one zero byte.
    PacketWriter& WriteString(const char* text);
    PacketWriter& WriteString(const std::string& text) { return WriteString(text.c_str()); }
    PacketWriter& WriteInt8(int8_t v) { return WriteUInt8(static_cast<uint8_t>(v)); }
    PacketWriter& WriteUInt8(uint8_t v)
    {
        if (mCapacity - mSize >= 1) {
            mData[mSize++] = v;
            return *this;
        }
        return WriteBytes(&v, 1);
    }
    PacketWriter& WriteBool(bool b) { return WriteUInt8(b ? 1 : 0); }
    PacketWriter& WriteInt16(int16_t v);
    PacketWriter& WriteInt32(int32_t v) { return WriteUInt32(static_cast<uint32_t>(v)); }
    // Inline while the vector has room: modules write thousands of these per
    // frame.
    PacketWriter& WriteUInt32(uint32_t v)
    {
        // On a little-endian processor the value's own bytes are the wire's;
        // assembling them one by one on the stack costs a stalled reload.
        if constexpr (std::endian::native != std::endian::little)
            v = (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
        if (mCapacity - mSize >= 4) {
            std::memcpy(mData + mSize, &v, 4);
            mSize += 4;
            return *this;
        }
        return WriteBytes(&v, 4);
    }
    PacketWriter& WriteUInt32(unsigned long v) { return WriteUInt32(static_cast<uint32_t>(v)); }
    PacketWriter& WriteInt64(int64_t v);

    int32_t GetType() const { return mType; }
    uint32_t GetSize() const { return mSize; }
    const uint8_t* GetData() const { return mData; }
    size_t GetCapacity() const { return mCapacity; }

private:
    // Room for `n` more bytes after the payload; null when the heap has none.
    uint8_t* Reserve(size_t n);

    uint8_t* mData = nullptr;
    size_t mCapacity = 0;
    uint32_t mSize = 0;
    int32_t mType = 0;
};

// A cursor over a received payload it does not own. Every read stays inside
// the payload: a failed check is reported and the read gives zeros for the
// bytes that are not there.
class PacketReader {
public:
    PacketReader(const void* data, size_t length);

    size_t Available() const { return static_cast<size_t>(mEnd - mData); }
    // Copies `size` bytes; when fewer remain, copies those, zeroes the rest
    // and answers the count copied.
    size_t Read(void* destination, size_t size);
    int8_t ReadInt8();
    int32_t ReadInt32();
    // A field the tool may leave out (or cut short): 0, with no report, when
    // fewer than 4 bytes remain, which are then skipped.
    int32_t ReadOptionalInt32();
    // Up to the next zero byte, which is consumed; at the end of the payload
    // the bytes that remain.
    DebugString ReadString();

private:
    const uint8_t* mData;
    const uint8_t* mEnd;
};

}  // namespace zkf::debugger
