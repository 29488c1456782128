/*
 * Creates a uniquely named folder and resolves its path.
 */
#include "MakeTempFolder.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

namespace zktest {

std::string MakeTempFolder(const std::string& prefix)
{
    const char* base = ::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp replaces the X's in place, so `pattern` must be writable and must outlive `made`,
    // which points into it.
    const char* made = ::mkdtemp(pattern.data());
    if (!made) {
        return std::string();
    }
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(made, error);
    return error ? std::string(made) : canonical.string();
}

}  // namespace zktest
