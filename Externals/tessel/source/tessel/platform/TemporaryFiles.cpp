#include "tessel/platform/TemporaryFiles.h"

#include <unistd.h>

#include <cstdlib>

namespace tessel::platform {

bool FillRandomBytes(unsigned char* buffer, size_t size)
{
    return ::getentropy(buffer, size) == 0;
}

bool CreateUniqueFile(std::string& path)
{
    const int descriptor = ::mkstemp(path.data());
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

}  // namespace tessel::platform
