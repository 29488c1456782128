#include "sociallib/CMemoryStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace sociallib {

void CMemoryStream::FreeBuffer::operator()(uint8_t* buffer) const
{
    std::free(buffer);
}

CMemoryStream::Buffer CMemoryStream::ZeroedBuffer(uint64_t size)
{
    return Buffer(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1)));
}

CMemoryStream::CMemoryStream(const void* data, uint32_t size)
{
    if (size == 0) {
        return;
    }
    m_buffer = ZeroedBuffer(size);
    if (!m_buffer) {
        return;
    }
    m_capacity = size;
    if (data != nullptr) {
        std::memcpy(m_buffer.get(), data, size);
        m_length = size;
    }
}

CMemoryStream& CMemoryStream::operator=(const CMemoryStream& other)
{
    if (&other == this) {
        return *this;
    }
    m_buffer.reset();
    m_position = 0;
    m_length = 0;
    m_capacity = 0;
    if (other.m_length == 0 || !other.m_buffer) {
        return *this;
    }
    m_buffer = ZeroedBuffer(other.m_capacity);
    if (!m_buffer) {
        return *this;
    }
    std::memcpy(m_buffer.get(), other.m_buffer.get(), other.m_length);
    m_capacity = other.m_capacity;
    m_length = other.m_length;
    return *this;
}

uint32_t CMemoryStream::Read(void* destination, uint32_t count)
{
    if (count == 0 || m_position >= m_capacity) {
        return 0;
    }
    const uint32_t copied = std::min(count, m_capacity - m_position);
    std::memcpy(destination, m_buffer.get() + m_position, copied);
    m_position += copied;
    return copied;
}

uint32_t CMemoryStream::WriteGrowing(const void* source, uint32_t count)
{
    if (count == 0) {
        return 0;
    }
    const uint64_t end = uint64_t{m_position} + count;
    if (end > m_capacity) {
        Grow(count);
    }
    // A stream that could not grow far enough (the fixed one, a size past
    // 32 bits, memory refused) takes nothing rather than part of the bytes.
    if (end > m_capacity) {
        return 0;
    }
    std::memcpy(m_buffer.get() + m_position, source, count);
    m_position = static_cast<uint32_t>(end);
    m_length = std::max(m_length, m_position);
    return count;
}

void CMemoryStream::Grow(uint32_t /*count*/) {}

void CMemoryStream::Reserve(uint64_t capacity)
{
    if (capacity <= m_capacity || capacity > UINT32_MAX) {
        return;
    }
    Buffer grown = ZeroedBuffer(capacity);
    if (!grown) {
        return;
    }
    if (m_length != 0) {
        std::memcpy(grown.get(), m_buffer.get(), m_length);
    }
    m_buffer = std::move(grown);
    m_capacity = static_cast<uint32_t>(capacity);
}

uint32_t CMemoryStream::ReadString(std::string& text)
{
    uint16_t size = 0;
    const uint32_t prefix = ReadArray(&size, 1);
    if (size == 0) {
        return prefix;
    }
    std::string read(size, '\0');
    const uint32_t body = Read(read.data(), size);
    text = std::move(read);
    return prefix + body;
}

namespace {

// Save images hold mostly short names: up to 16 bytes are copied with two
// overlapping fixed-size moves rather than a call.
inline void CopyText(uint8_t* to, const char* from, size_t size)
{
    if (size >= 8 && size <= 16) {
        uint64_t head = 0;
        uint64_t tail = 0;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + size - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + size - 8, &tail, 8);
    } else if (size >= 4 && size < 8) {
        uint32_t head = 0;
        uint32_t tail = 0;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + size - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + size - 4, &tail, 4);
    } else {
        std::memcpy(to, from, size);
    }
}

}  // namespace

uint32_t CMemoryStream::WriteString(const std::string& text)
{
    const uint16_t size = static_cast<uint16_t>(text.size() & 0xFFFF);
    // When the count and the bytes both fit, they go in with one check and
    // the fields are written once (stores through the byte buffer would
    // otherwise make every field be read again); else two writes, each
    // growing the buffer as it needs.
    const uint32_t position = m_position;
    const uint32_t capacity = m_capacity;
    if (position <= capacity && 2u + size <= capacity - position) {
        uint8_t* const at = m_buffer.get() + position;
        std::memcpy(at, &size, sizeof(size));
        CopyText(at + sizeof(size), text.data(), size);
        const uint32_t end = position + 2u + size;
        m_position = end;
        if (end > m_length) {
            m_length = end;
        }
        return 2u + size;
    }
    WriteArray(&size, 1);
    Write(text.data(), size);
    return 2u + size;
}

void CMemoryStream::Seek(int32_t origin, int32_t offset)
{
    const uint32_t step = static_cast<uint32_t>(offset);
    switch (origin) {
    case 0:
        m_position = step;
        break;
    case 1:
        m_position = m_length + step;
        break;
    case 2:
        m_position += step;
        break;
    default:
        break;
    }
}

void CMemoryStream::Clear()
{
    m_buffer.reset();
    m_length = 0;
    m_capacity = 0;
    m_position = 0;
}

}  // namespace sociallib
