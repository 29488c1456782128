#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <json/value.h>

#include "savegamelib/CloudSave.h"

namespace savegamelib {

// Hears an asynchronous cloud operation once, on its worker thread: the
// operation code, its results (after a listing the records belong to the
// callback; after an upload the one record lives only during the call),
// the result code and the caller's value.
using SaveGameCallback = void (*)(int32_t operation, std::vector<CloudSave*>& results, int32_t result, void* userData);

// What a worker thread is handed: the operation and its parameters
// ("saveFileName", "credentials", "mivvelKeyValue", "CCMessage").
struct SaveGameRequest {
    enum Operation : int32_t { kList = 1, kUpload = 2, kRestoreByKey = 3, kRestoreListed = 4, kRestoreMessage = 5 };

    void* userData = nullptr;
    SaveGameCallback callback = nullptr;
    int32_t operation = 0;
    Json::Value parameters{Json::objectValue};
    std::vector<CloudSave*> results;
    int32_t count = 0;
    CloudSave save;
    // Where the worker says which thread runs it and that its callback is
    // called (the worker ends right after): owned by the manager.
    std::atomic<std::thread::id>* runner = nullptr;
    std::atomic<bool>* delivered = nullptr;
};

}  // namespace savegamelib
