/*
 * Reads the program's file name from procfs and the kernel's release from uname.
 */
#include "platform/SystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>

namespace zkwebtools::platform {

std::string ExecutableName()
{
    char path[4096];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) {
        return {};
    }
    const std::string full(path, static_cast<size_t>(length));
    const size_t slash = full.rfind('/');
    return slash == std::string::npos ? full : full.substr(slash + 1);
}

std::string KernelVersion()
{
    struct utsname name {};
    int major = 0;
    int minor = 0;
    int patch = 0;
    if (uname(&name) == 0) {
        // Parsing stops at the first mismatch: "5.15.0-91-generic" gives 5.15.0, and "6.1-rc3"
        // leaves patch at 0.
        std::sscanf(name.release, "%d.%d.%d", &major, &minor, &patch);
    }
    char text[48];
    std::snprintf(text, sizeof(text), "%d.%d.%d", major, minor, patch);
    return text;
}

}  // namespace zkwebtools::platform
