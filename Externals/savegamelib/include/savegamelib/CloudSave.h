#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tolmar/ClientRecord.h"

namespace savegamelib {

// One save: the container as written, the key that enciphered its objects
// and where the cloud keeps it. An open save collects its container here;
// the cloud listing answers one per stored container.
struct CloudSave {
    static constexpr int32_t kAnonymousAccount = 16;

    // Server time in seconds since 1970; 0 while new.
    uint32_t date = 0;
    // The key that enciphered the objects (the writing device's record).
    tolmar::ClientRecord keyRecord;
    // Storage keys of the cloud copies; the last is the current one.
    std::vector<std::string> storageKeys;
    std::string description;
    // The whole container, byte for byte as in the file.
    std::vector<uint8_t> containerBytes;
    int32_t totalBytes = 0;
    int32_t chunkCount = 0;
    std::string version = "1";
    int32_t accountType = kAnonymousAccount;

    // One more piece of the container.
    void Append(const void* bytes, size_t size);
};

}  // namespace savegamelib
