/*
 * Wraps a C stdio stream as a resource that counts the bytes it moves. The two open functions
 * resolve the name through DiskUtils and answer null on failure, so a new object starts with an
 * open stream. After Close the stream pointer is null, and skips, reads and writes then move
 * nothing and answer 0.
 */
#include "Core/CFile.h"

#include "Core/DiskUtils.h"
#include "ZKLegacy/Commons.h"
#include "platform/FileCalls.h"

CFile* CFile::OpenForRead(const char* name, int location, int flag)
{
    char path[DiskUtils::kMaxPath];
    if (!DiskUtils::ResolvePath(name, path, location, flag)) {
        return nullptr;
    }
    std::FILE* stream = std::fopen(path, "rb");
    return stream ? new CFile(stream) : nullptr;
}

CFile* CFile::OpenForWrite(const char* name, int location, int flag)
{
    char path[DiskUtils::kMaxPath];
    if (!DiskUtils::ResolvePath(name, path, location, flag)) {
        ZKLegacy::Api::debug_out(" couldn't open %s\n", name ? name : "(null)");
        return nullptr;
    }
    // This mode empties an existing file as it opens, which is why DiskUtils::WriteFile opens a
    // temporary name instead.
    std::FILE* stream = std::fopen(path, "wb+");
    if (stream == nullptr) {
        ZKLegacy::Api::debug_out(" couldn't open %s\n", path);
        return nullptr;
    }
    return new CFile(stream);
}

CFile::~CFile()
{
    // The result is lost here; a caller that must know its last bytes were written calls Close
    // itself first.
    Close();
}

int CFile::Skip(int count)
{
    if (count <= 0 || m_stream == nullptr || std::fseek(m_stream, count, SEEK_CUR) != 0) {
        return 0;
    }
    m_position += count;
    return count;
}

int CFile::Rewind()
{
    if (m_stream) {
        std::rewind(m_stream);
    }
    m_position = 0;
    return 0;
}

int CFile::Read(void* buffer, int count)
{
    if (count <= 0 || m_stream == nullptr) {
        return 0;
    }
    const int read = static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(count), m_stream));
    m_position += read;
    return read;
}

int CFile::ReadAll(void* buffer)
{
    // GetSize leaves the stream at its start, so the read covers the whole file wherever the
    // stream stood before.
    const long size = GetSize();
    if (size <= 0) {
        return 0;
    }
    return Read(buffer, static_cast<int>(size));
}

bool CFile::Close()
{
    if (m_stream == nullptr) {
        return true;
    }
    const bool closed = std::fclose(m_stream) == 0;
    // Cleared even when fclose fails, since the stream may not be used again; a second Close, or
    // the destructor's, then does nothing.
    m_stream = nullptr;
    return closed;
}

int CFile::Write(const void* data, int count)
{
    if (count <= 0 || m_stream == nullptr) {
        return 0;
    }
    const int written = static_cast<int>(std::fwrite(data, 1, static_cast<size_t>(count), m_stream));
    m_position += written;
    return written;
}

long CFile::GetSize()
{
    if (m_stream == nullptr || std::fseek(m_stream, 0, SEEK_END) != 0) {
        return -1;
    }
    const long size = std::ftell(m_stream);
    std::fseek(m_stream, 0, SEEK_SET);
    return size;
}

bool CFile::Sync()
{
    return GamePlatform::SyncFileToDisk(m_stream);
}
