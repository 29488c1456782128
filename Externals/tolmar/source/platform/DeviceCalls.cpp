/*
 * Asks a POSIX system for the host name, locale and home folder, and reads and writes small files.
 * Failures come back as an empty text or false.
 */
#include "platform/DeviceCalls.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace tolmar::platform {

std::string HostName()
{
    // Zero-filled and offered one byte short, so even a truncated name ends in a zero.
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0) {
        return {};
    }
    return name;
}

std::string UserLocaleName()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // A variable set to an empty text counts as unset, and the next one is tried.
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return {};
}

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return home;
    }
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

bool ReadSmallFile(const std::string& path, std::string& content)
{
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return false;
    }
    content.clear();
    char buffer[256];
    ssize_t got = 0;
    // With full reads, 4096 bytes still pass; one byte more leaves `got` at 1 and the result is
    // false.
    while ((got = read(file, buffer, sizeof(buffer))) > 0 && content.size() < 4096) {
        content.append(buffer, static_cast<size_t>(got));
    }
    close(file);
    return got == 0;
}

bool WritePrivateFile(const std::string& path, const std::string& content, bool replace)
{
    char suffix[32];
    std::snprintf(suffix, sizeof(suffix), ".%ld.tmp", static_cast<long>(getpid()));
    const std::string temporary = path + suffix;
    const int file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (file < 0) {
        return false;
    }
    const bool written = write(file, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    const bool closed = close(file) == 0;
    bool placed = false;
    if (written && closed) {
        // link fails when the path already exists, which keeps the existing file; rename replaces
        // it.
        placed = replace ? rename(temporary.c_str(), path.c_str()) == 0 : link(temporary.c_str(), path.c_str()) == 0;
    }
    // Removes the extra name after link and the leftover after a failure.
    unlink(temporary.c_str());
    return placed;
}

}  // namespace tolmar::platform
