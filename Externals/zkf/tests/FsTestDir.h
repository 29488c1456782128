#pragma once

#include <string>

#include "zktest/AssertRecorder.h"
#include "zktest/TempFolder.h"

namespace zkf::test {

// A fresh directory for the file-system tests, removed with everything in it.
class FsTestDir : public zktest::TempFolder {
public:
    FsTestDir() : TempFolder("zkf-io") {}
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
