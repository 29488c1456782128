// MemoryImpl::ReadWholeFile lives beside the file system it resolves paths
// with: the allocation entry points sit below it and must not name it.
#include <cstdio>

#include "zkf/io/Fs.h"
#include "zkf/io/FsFlags.h"
#include "zkf/mem/MemoryImpl.h"

char* MemoryImpl::ReadWholeFile(const char* path, size_t* size)
{
    if (size) {
        *size = 0;
    }
    if (path == nullptr) {
        return nullptr;
    }
    char resolved[zkf::Fs::kPathBufferSize];
    zkf::ResolvePath(path, zkf::FsLocation::Data, resolved, sizeof(resolved));
    // Without a file system the path is taken as given.
    FILE* file = std::fopen(resolved[0] != '\0' ? resolved : path, "rb");
    if (file == nullptr) {
        return nullptr;
    }
    char* buffer = nullptr;
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        length = std::ftell(file);
    }
    if (length >= 0 && std::fseek(file, 0, SEEK_SET) == 0) {
        buffer = static_cast<char*>(AllocPlain(static_cast<size_t>(length) + 1));
        if (buffer && std::fread(buffer, 1, static_cast<size_t>(length), file) != static_cast<size_t>(length)) {
            // A file cut while it was read: half a file is no file.
            Free(buffer);
            buffer = nullptr;
        }
    }
    std::fclose(file);
    if (buffer) {
        buffer[length] = '\0';
        if (size) {
            *size = static_cast<size_t>(length);
        }
    }
    return buffer;
}
