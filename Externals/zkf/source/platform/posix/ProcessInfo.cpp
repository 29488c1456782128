/*
 * Answers questions about the process and the system by reading small /proc texts anew on each
 * call, and appends lines to files. The memory readers zero their results first, so a failure
 * never leaves old numbers behind. ReadAvailableMemory only fetches the text and leaves the search
 * to ParseAvailableMemory, which works on any null-terminated string.
 */
#include "platform/posix/ProcessInfo.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zkf::posix {

bool IsTracerAttached()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return false;
    }
    char line[256];
    bool attached = false;
    while (std::fgets(line, sizeof(line), status) != nullptr) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            // The number is the tracer's process id and strtol skips the tab before it:
            // "TracerPid:\t0" gives false, "TracerPid:\t812" true.
            attached = std::strtol(line + 10, nullptr, 10) != 0;
            break;
        }
    }
    std::fclose(status);
    return attached;
}

bool ReadProcessMemory(uint64_t& resident, uint64_t& virtualSize)
{
    resident = 0;
    virtualSize = 0;
    FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file) {
        return false;
    }
    unsigned long long pages = 0;
    unsigned long long residentPages = 0;
    const bool read = std::fscanf(file, "%llu %llu", &pages, &residentPages) == 2;
    if (read) {
        // statm counts 4 KiB pages on every Linux architecture we build for.
        const uint64_t pageSize = 4096;
        // The first field is the total size, the second the resident part: "2560 256" gives
        // 10485760 and 1048576 bytes.
        virtualSize = pages * pageSize;
        resident = residentPages * pageSize;
    }
    std::fclose(file);
    return read;
}

bool ParseAvailableMemory(const char* meminfo, uint64_t& bytes)
{
    bytes = 0;
    for (const char* line = meminfo; line != nullptr && *line != 0;) {
        if (std::strncmp(line, "MemAvailable:", 13) == 0) {
            char* end = nullptr;
            const unsigned long long kib = std::strtoull(line + 13, &end, 10);
            // No digits were read. Otherwise the value is in KiB: 2048 becomes 2097152 bytes.
            if (end == line + 13)
                return false;
            bytes = uint64_t(kib) * 1024;
            return true;
        }
        line = std::strchr(line, '\n');
        if (line != nullptr)
            ++line;
    }
    return false;
}

bool ReadAvailableMemory(uint64_t& bytes)
{
    bytes = 0;
    FILE* file = std::fopen("/proc/meminfo", "r");
    if (!file) {
        return false;
    }
    char text[8192];
    // One byte is held back for the terminator that the parser's string calls rely on.
    const size_t length = std::fread(text, 1, sizeof(text) - 1, file);
    text[length] = 0;
    std::fclose(file);
    return ParseAvailableMemory(text, bytes);
}

bool IsInputTerminal()
{
    return isatty(STDIN_FILENO) != 0;
}

int ProcessId()
{
    return static_cast<int>(::getpid());
}

const char* ProgramName()
{
    const char* name = ::program_invocation_short_name;
    return name != nullptr && name[0] != '\0' ? name : "program";
}

bool AppendLine(const char* path, const char* text, size_t length)
{
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    ssize_t written = 0;
    // Only an interrupted write that wrote nothing is repeated. A short write answers false and is
    // not continued, since another process's line could land between the two pieces.
    do {
        written = ::write(fd, text, length);
    } while (written < 0 && errno == EINTR);
    ::close(fd);
    return written == static_cast<ssize_t>(length);
}

}  // namespace zkf::posix
