#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace sociallib {

// A byte stream over a buffer of its own, with one position for reading and
// writing. Save images are built and parsed with it: values go in as they
// lie in memory (little-endian), strings with a 16-bit length before them.
// Reads are bounded by the buffer's capacity, not by the data length: spare
// capacity is always zero, so a read past the data gives zeros. This fixed
// stream never grows; a write that does not fit moves nothing.
class CMemoryStream {
public:
    CMemoryStream() = default;
    // A buffer of `size` bytes (zero); with data, a copy of `size` bytes of
    // it, all of them written (the length). The position is 0.
    CMemoryStream(const void* data, uint32_t size);
    virtual ~CMemoryStream() = default;

    // Copies the other's data (its length) into a buffer of its capacity;
    // the position goes back to 0. A source of length 0 leaves this empty.
    CMemoryStream& operator=(const CMemoryStream& other);
    CMemoryStream(const CMemoryStream& other) { *this = other; }

    // Up to `count` bytes from the position, at most to the capacity;
    // answers how many were copied (the rest of `destination` untouched).
    uint32_t Read(void* destination, uint32_t count);
    // `count` bytes at the position, growing the buffer when they do not
    // fit; answers `count`, or 0 (nothing moved) when they cannot be held.
    // Save routines append values one at a time, so the case that fits is
    // inline.
    uint32_t Write(const void* source, uint32_t count)
    {
        if (count == 0 || m_position > m_capacity || count > m_capacity - m_position) {
            return WriteGrowing(source, count);
        }
        std::memcpy(m_buffer.get() + m_position, source, count);
        m_position += count;
        if (m_position > m_length) {
            m_length = m_position;
        }
        return count;
    }

    // `count` elements as stored in memory, no count before them; answer the
    // bytes moved.
    template <typename T>
    uint32_t ReadArray(T* destination, int32_t count)
    {
        return Read(destination, static_cast<uint32_t>(count) * static_cast<uint32_t>(sizeof(T)));
    }
    template <typename T>
    uint32_t WriteArray(const T* source, int32_t count)
    {
        return Write(source, static_cast<uint32_t>(count) * static_cast<uint32_t>(sizeof(T)));
    }

    // The fixed-size text fields of the save images.
    uint32_t Read64(void* destination) { return Read(destination, 64); }
    uint32_t Read128(void* destination) { return Read(destination, 128); }
    uint32_t Write64(const void* source) { return Write(source, 64); }
    uint32_t Write128(const void* source) { return Write(source, 128); }

    // A 16-bit little-endian byte count L, then L bytes. A count of 0 (or
    // none left to read) leaves `text` as it was; otherwise `text` gets all
    // L bytes, zero where the stream ended early. Answers the bytes read.
    uint32_t ReadString(std::string& text);
    // The length cut to 16 bits (modulo 65536), then that many bytes;
    // answers 2 plus that count.
    uint32_t WriteString(const std::string& text);

    // Origin 0: from the start; 1: from the data length; 2: from the
    // position. Any other origin changes nothing. The target is not checked:
    // reads there give nothing and writes grow the buffer to reach it.
    void Seek(int32_t origin, int32_t offset);
    // From the start: Seek(0, position).
    void Seek(uint32_t position) { m_position = position; }

    uint32_t GetPosition() const { return m_position; }
    // The bytes written.
    uint32_t GetLength() const { return m_length; }
    uint32_t GetCapacity() const { return m_capacity; }
    // Null while the stream holds nothing.
    const uint8_t* GetBuffer() const { return m_buffer.get(); }
    // Frees the buffer; length, capacity and position go back to 0.
    void Clear();

protected:
    // Called by Write when `count` more bytes do not fit at the position;
    // the fixed stream does not grow.
    virtual void Grow(uint32_t count);
    // A buffer of `capacity` bytes holding the data, the spare bytes zero;
    // nothing when it is not larger or cannot be allocated.
    void Reserve(uint64_t capacity);

private:
    uint32_t WriteGrowing(const void* source, uint32_t count);

    // Buffers come zeroed from calloc: large ones as fresh pages, which the
    // system zeroes already, so growth writes no zeros itself.
    struct FreeBuffer {
        void operator()(uint8_t* buffer) const;
    };
    using Buffer = std::unique_ptr<uint8_t[], FreeBuffer>;
    static Buffer ZeroedBuffer(uint64_t size);

    Buffer m_buffer;
    uint32_t m_length = 0;
    uint32_t m_capacity = 0;
    uint32_t m_position = 0;
};

}  // namespace sociallib
