#pragma once

#include <cstddef>
#include <cstdint>

namespace zkf::debugger {

// The developer tools' view of the process's allocations. For now it only
// keeps the names of the allocation tags that the libraries' heaps register
// (the Flash player's unit heaps, for example); the monitor's reports build
// on that list.
class MemoryMonitor {
public:
    // Sees every allocation and free the monitor is told of. Called on the
    // allocating thread; a recorder must not allocate through the tracked
    // heap itself (what it does meanwhile is not reported again).
    class Recorder {
    public:
        virtual void OnAlloc(void* block, size_t size, const char* file, int line, int tag) = 0;
        virtual void OnFree(void* block) = 0;

    protected:
        ~Recorder() = default;
    };

    // The process's monitor, created on first use and never destroyed, so
    // heaps may register from static constructors and destructors alike.
    static MemoryMonitor* GetInstance();

    // Appends a copy of `name` to the tag list and returns its index: tags
    // count up from 0 in registration order and are never removed. A null
    // name is listed as the empty text.
    int32_t AddTag(const char* name);

    // A block of the tracked heap came into being (null when the heap was
    // out of memory) or goes. Callable from any thread; neither allocates.
    void RecordAlloc(void* block, size_t size, const char* file, int line, int tag);
    void RecordFree(void* block);

    // The recorder told of every record from now on (null for none); the
    // previous one is answered. Install it before the threads it watches run.
    Recorder* SetRecorder(Recorder* recorder);

    // Records seen so far, recorded or not.
    uint64_t GetAllocCount() const;
    uint64_t GetFreeCount() const;

private:
    MemoryMonitor() = default;
    struct State;
    State* mState = nullptr;
};

}  // namespace zkf::debugger
