#include "tessel/platform/TemporaryFiles.h"

#include <fcntl.h>
#include <unistd.h>

namespace tessel::platform {

bool FileExists(const char* path)
{
    return ::access(path, F_OK) == 0;
}

bool CreateExclusiveFile(const char* path)
{
    // O_EXCL also refuses a symbolic link in the name's place, so a link
    // planted there cannot redirect the write.
    const int descriptor = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        return false;
    }
    ::close(descriptor);
    return true;
}

bool RemoveFile(const char* path)
{
    return ::unlink(path) == 0;
}

bool FillRandomBytes(unsigned char* buffer, size_t size)
{
    return ::getentropy(buffer, size) == 0;
}

}  // namespace tessel::platform
