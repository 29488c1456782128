#pragma once

#include <cstddef>
#include <cstdint>

namespace aulo {

// The six calls through which every engine file object reads and writes,
// installed by the engine's file system (C stdio here). A native handle is
// whatever `open` returns.
struct FileCallbacks {
    // Modes 0..11 as in FileSystemInterface; null for anything else.
    void* (*open)(const char* name, int mode) = nullptr;
    // Whole elements moved.
    size_t (*read)(void* buffer, size_t elementSize, size_t count, void* handle) = nullptr;
    size_t (*write)(const void* buffer, size_t elementSize, size_t count, void* handle) = nullptr;
    // Origin 0 start, 1 current, 2 end; 0 on success.
    int (*seek)(void* handle, int64_t offset, int origin) = nullptr;
    int64_t (*tell)(void* handle) = nullptr;
    void (*close)(void* handle) = nullptr;
};

// The process-wide table (empty until a file system installs it).
FileCallbacks& GetFileCallbacks();

}  // namespace aulo
