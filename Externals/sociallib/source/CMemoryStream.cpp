#include "sociallib/CMemoryStream.h"

#include <algorithm>
#include <cstring>

namespace sociallib {

CMemoryStream::CMemoryStream(const void* data, uint32_t length) : m_buffer(length, 0), m_length(length)
{
    if (data != nullptr && length != 0) {
        std::memcpy(m_buffer.data(), data, length);
    }
}

uint32_t CMemoryStream::Read(void* destination, uint32_t count)
{
    const uint32_t available = m_length - m_position;
    const uint32_t copied = std::min(count, available);
    if (copied != 0) {
        std::memcpy(destination, m_buffer.data() + m_position, copied);
        m_position += copied;
    }
    return copied;
}

uint32_t CMemoryStream::Write(const void* source, uint32_t count)
{
    if (count == 0) {
        return 0;
    }
    const uint64_t end = uint64_t{m_position} + count;
    if (end > UINT32_MAX) {
        return 0;
    }
    if (end > m_buffer.size()) {
        // resize zero-fills what it adds.
        m_buffer.resize(std::max<uint64_t>(end, GrownCapacity(static_cast<uint32_t>(end))), 0);
    }
    std::memcpy(m_buffer.data() + m_position, source, count);
    m_position = static_cast<uint32_t>(end);
    m_length = std::max(m_length, m_position);
    return count;
}

void CMemoryStream::ReadString(std::string& text)
{
    uint8_t count[2] = {};
    if (m_length - m_position < 2) {
        return;
    }
    Read(count, 2);
    const uint32_t size = count[0] | (uint32_t{count[1]} << 8);
    if (size == 0) {
        return;
    }
    std::string read(std::min(size, m_length - m_position), '\0');
    Read(read.data(), static_cast<uint32_t>(read.size()));
    text = std::move(read);
}

void CMemoryStream::WriteString(const std::string& text)
{
    const uint32_t size = static_cast<uint32_t>(std::min<size_t>(text.size(), 0xFFFF));
    const uint8_t count[2] = {static_cast<uint8_t>(size & 0xFF), static_cast<uint8_t>(size >> 8)};
    Write(count, 2);
    Write(text.data(), size);
}

void CMemoryStream::Seek(uint32_t position)
{
    m_position = std::min(position, m_length);
}

void CMemoryStream::Clear()
{
    std::vector<uint8_t>().swap(m_buffer);
    m_length = 0;
    m_position = 0;
}

}  // namespace sociallib
