#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sociallib {

// A byte stream over a buffer of its own, with one position for reading and
// writing. Reads never go past the bytes written (the length); writes grow
// the buffer, and the bytes it grows by are zero. Save images are built and
// parsed with it.
class CMemoryStream {
public:
    CMemoryStream() = default;
    // A copy of `length` bytes of `data`, all of them written; null data
    // gives that many zero bytes.
    CMemoryStream(const void* data, uint32_t length);
    virtual ~CMemoryStream() = default;

    // Up to `count` bytes from the position; answers how many were copied.
    uint32_t Read(void* destination, uint32_t count);
    // `count` bytes at the position, growing the buffer; answers `count`.
    uint32_t Write(const void* source, uint32_t count);

    // `count` elements as stored in memory, no count before them; answer the
    // bytes moved.
    template <typename T>
    uint32_t ReadArray(T* destination, uint32_t count)
    {
        return Read(destination, count * static_cast<uint32_t>(sizeof(T)));
    }
    template <typename T>
    uint32_t WriteArray(const T* source, uint32_t count)
    {
        return Write(source, count * static_cast<uint32_t>(sizeof(T)));
    }

    // The fixed-size blocks of the save images.
    uint32_t Read64(void* destination) { return Read(destination, 64); }
    uint32_t Read128(void* destination) { return Read(destination, 128); }
    uint32_t Write64(const void* source) { return Write(source, 64); }
    uint32_t Write128(const void* source) { return Write(source, 128); }

    // A 16-bit little-endian byte count, then the bytes. Reading a count of 0
    // (or no count at all) leaves `text` as it was.
    void ReadString(std::string& text);
    // Texts longer than 65535 bytes are cut to that.
    void WriteString(const std::string& text);

    uint32_t GetPosition() const { return m_position; }
    // Moves the position, at most to the length.
    void Seek(uint32_t position);
    // The bytes written.
    uint32_t GetLength() const { return m_length; }
    const uint8_t* GetData() const { return m_buffer.data(); }
    uint32_t GetCapacity() const { return static_cast<uint32_t>(m_buffer.size()); }
    // Frees the buffer; length and position go back to 0.
    void Clear();

protected:
    // The buffer's new size for `needed` bytes; this stream takes just them.
    virtual uint32_t GrownCapacity(uint32_t needed) const { return needed; }

private:
    std::vector<uint8_t> m_buffer;
    uint32_t m_length = 0;
    uint32_t m_position = 0;
};

}  // namespace sociallib
