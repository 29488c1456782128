#pragma once

#include <cstdint>
#include <string>

namespace zktest {

// What the operating system says about the machine and its files, asked
// directly, so that a test can hold the framework's answers against them.

long PageSize();
// True when standard input is a terminal (a person may answer prompts).
bool StandardInputIsTerminal();
// Empty when the name cannot be read.
std::string HostName();
// The kernel's release text ("6.1.0-18-amd64"); empty when it cannot be read.
std::string KernelRelease();

struct FileTimes {
    int64_t statusChange = 0;  // seconds since the epoch
    int64_t lastWrite = 0;
    int64_t lastAccess = 0;
};
// False when the file cannot be examined.
bool ReadFileTimes(const std::string& path, FileTimes& times);

}  // namespace zktest
