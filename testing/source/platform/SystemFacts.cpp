/*
 * Asks the operating system about the machine, the standard input and a file's times, with an
 * empty string or false for a failed query.
 */
#include "zktest/SystemFacts.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace zktest {

long PageSize()
{
    return ::sysconf(_SC_PAGESIZE);
}

bool StandardInputIsTerminal()
{
    return ::isatty(0) != 0;
}

std::string HostName()
{
    char host[257] = {};
    // A truncated name need not be terminated, so the last byte is held back and stays zero.
    if (::gethostname(host, sizeof(host) - 1) != 0) {
        return std::string();
    }
    return host;
}

std::string KernelRelease()
{
    utsname system;
    if (::uname(&system) != 0) {
        return std::string();
    }
    return system.release;
}

bool ReadFileTimes(const std::string& path, FileTimes& times)
{
    struct stat info;
    // stat follows symbolic links, so the times are those of the target; on failure `times` is
    // left untouched.
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    times.statusChange = info.st_ctim.tv_sec;
    times.lastWrite = info.st_mtim.tv_sec;
    times.lastAccess = info.st_atim.tv_sec;
    return true;
}

}  // namespace zktest
