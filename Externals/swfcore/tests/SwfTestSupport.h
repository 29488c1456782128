#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "swfcore/core/HostInterface.h"

namespace swftest {

// A host that keeps every text the player prints, with its level, and opens
// the files put in `files` (by exact path) from memory.
class RecordingHost : public swfcore::HostInterface {
public:
    int print(int level, const char* text) override;
    zkf::Stream* openFile(const char* path, const char* mode) override;
    // Every print joined, in order.
    std::string printed() const;

    std::vector<std::pair<int, std::string>> prints;
    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<std::string> opened;
    int result = 7;
};

// Routes the application allocator (MemoryImpl) through counters for its
// lifetime, and notes every block it is given back that lies inside a unit
// heap (which must never happen) while `checkFrees` is on.
class CountingAllocator {
public:
    CountingAllocator();
    ~CountingAllocator();
    CountingAllocator(const CountingAllocator&) = delete;
    CountingAllocator& operator=(const CountingAllocator&) = delete;

    static int64_t allocations();
    static int64_t frees();
    static int64_t unitPointersFreed();
    static void setCheckFrees(bool check);
    // Makes every later allocation fail until set back to false.
    static void setFailAll(bool fail);
};

// The library for one test: counting allocator, recording host, unit heaps.
class ScopedLibrary {
public:
    ScopedLibrary();
    ~ScopedLibrary();
    ScopedLibrary(const ScopedLibrary&) = delete;
    ScopedLibrary& operator=(const ScopedLibrary&) = delete;

    CountingAllocator allocator;
    RecordingHost host;
};

}  // namespace swftest
