#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "zkf/core/Assert.h"
#include "zktest/AssertRecorder.h"

namespace zkf::test {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it.
class FsTestDir {
public:
    FsTestDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zkf-io-XXXXXX";
        if (const char* made = ::mkdtemp(pattern.data())) {
            mPath = std::filesystem::canonical(made).string();
        }
    }
    ~FsTestDir()
    {
        std::error_code error;
        std::filesystem::remove_all(mPath, error);
    }
    FsTestDir(const FsTestDir&) = delete;
    FsTestDir& operator=(const FsTestDir&) = delete;

    const std::string& Path() const { return mPath; }
    std::string operator/(const std::string& name) const { return mPath + "/" + name; }

    void MakeDir(const std::string& name) const
    {
        std::filesystem::create_directories(*this / name);
    }
    void Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(*this / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(*this / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Has(const std::string& name) const
    {
        struct stat info;
        return ::lstat((*this / name).c_str(), &info) == 0;
    }

private:
    std::string mPath;
};

using AssertCounter = zktest::AssertRecorder;

// A byte string of `size` bytes: byte i is (i * 7 + 3) & 0xFF.
inline std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    }
    return bytes;
}

}  // namespace zkf::test
