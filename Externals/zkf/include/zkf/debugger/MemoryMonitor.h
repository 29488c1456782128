#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "zkf/debugger/Module.h"
#include "zkf/debugger/Packet.h"

namespace zkf::debugger {

template <typename T>
using DebugVector = std::vector<T, DebugStdAllocator<T>>;
template <typename T>
using DebugDeque = std::deque<T, DebugStdAllocator<T>>;
template <typename K, typename V, typename Less = std::less<K>>
using DebugMap = std::map<K, V, Less, DebugStdAllocator<std::pair<const K, V>>>;

// The debugger module "MEMORYMO": every block of the tracked heap, with its
// size, the source position that asked for it, the thread context and tag it
// belongs to, its time and (with RECORD_MEMORY_CALLSTACK=true in the
// environment) its call stack. It publishes per-frame allocation counters,
// answers the tool with tag statistics, snapshots, allocation events and
// call stacks, and runs the leak scan.
//
// It exists from the process's first allocation on and is never destroyed:
// it is built in static storage, and every container it keeps, strings
// included, lives on the debugger heap, so it never reports itself. All of
// its state is guarded by the debugger lock; allocations reported while the
// monitor itself runs on the same thread (symbolisation, counters) pass
// unrecorded.
class MemoryMonitor : public Module {
public:
    // Messages from the tool, then to the tool.
    enum : int32_t {
        kRequestTags = 0,
        kRequestSnapshot = 1,
        kSetHeapCheckMode = 2,
        kStartEvents = 3,
        kStopEvents = 4,
        kRequestCallStack = 5,
        kTags = 6,
        kSnapshot = 7,
        kEvents = 8,
    };
    // The deepest stack an allocation keeps, and the depth a new thread's
    // root context is named from.
    static constexpr int kMaxCallStackDepth = 256;
    static constexpr int kThreadNameDepth = 32;

    // Sees every allocation and free the monitor is told of through
    // RecordAlloc and RecordFree. Called on the allocating thread; a recorder
    // must not allocate through the tracked heap itself (what it does
    // meanwhile is not reported again).
    class Recorder {
    public:
        virtual void OnAlloc(void* block, size_t size, const char* file, int line, int tag) = 0;
        virtual void OnFree(void* block) = 0;

    protected:
        ~Recorder() = default;
    };

    struct AllocInfo {
        const void* address = nullptr;
        size_t size = 0;
        const char* file = nullptr;
        int32_t line = 0;
        int32_t tag = 0;
    };

    struct Stat {
        int32_t count = 0;
        int32_t bytes = 0;
        int32_t peak = 0;
    };
    // Indexed by tag, grown on demand with zeros.
    using TagStats = DebugVector<Stat>;

    // What the monitor keeps per live block.
    struct Allocation {
        int32_t context = 0;
        int32_t size = 0;
        const char* file = "";
        int32_t line = 0;
        // 1 when recorded; the leak scan overwrites it with the references
        // it found.
        int32_t mark = 1;
        int64_t time = 0;
        int32_t callStackHash = 0;
    };
    using AllocationMap = DebugMap<uintptr_t, Allocation>;

    struct Tag {
        AllocationMap blocks;
        DebugString name;
        int32_t reserved = 0;
    };
    struct Name {
        DebugString name;
        TagStats stats;
    };
    struct Context {
        int32_t index = 0;
        int32_t name = 0;
        // Told apart by the name's address.
        DebugMap<const char*, int32_t> children;
        TagStats stats;
    };
    // Tags, context names and contexts: the live ones, or the leak scan's
    // copy of them.
    struct Structure {
        DebugDeque<Tag> tags;
        DebugVector<Name> names;
        DebugVector<Context> contexts;
    };

    struct Event {
        bool allocation = true;
        uintptr_t address = 0;
        int32_t tag = 0;
        Allocation record;
    };

    // The process's monitor, built on first use (the debugger host first);
    // never destroyed.
    static MemoryMonitor* GetInstance();

    ~MemoryMonitor() override;

    // A block came into being (address null when the request failed) or
    // goes. A second report of a live address and a free of an address the
    // monitor does not know change nothing.
    void OnAlloc(const AllocInfo& info);
    void OnDealloc(const void* address, int32_t tag);

    // Appends a tag (a null name is the empty text) and answers its index:
    // 0 is "SYSTEM"; the others come in registration order, never removed.
    int32_t RegisterTag(const char* name);
    // The tracked heap's and the Flash player's names for the above.
    int32_t AddTag(const char* name) { return RegisterTag(name); }
    void RecordAlloc(void* block, size_t size, const char* file, int line, int tag);
    void RecordFree(void* block);

    // The recorder told of every RecordAlloc and RecordFree from now on (null
    // for none); the previous one is answered. Install it before the threads
    // it watches run.
    Recorder* SetRecorder(Recorder* recorder);
    // RecordAlloc and RecordFree calls seen so far.
    uint64_t GetAllocCount() const;
    uint64_t GetFreeCount() const;

    // The calling thread's context stack (no users in the program itself).
    void PushContext(const char* name);
    void PopContext();
    void Snapshot(const char* name) { (void)name; }
    void SetStartTime();

    // The frame step: the frame marker event, the counters, then the
    // per-frame values start again from 0.
    void Update() override;
    void OnMessage(int32_t type, PacketReader& reader) override;

    // Messages 6, 7 ("Unnamed", or "Leaks" with the scan's result), 8 and
    // the call stack of a recorded hash through COMMON.
    void SendTags();
    void SendSnapshot(const char* name, bool withAllocations);
    void SendLeaks();
    void SendEvents();
    void SendCallStack(int32_t hash);

    // Live bytes of a tag over every context.
    int32_t TagLiveBytes(int32_t tag);
    // A copy of a live block's record; false when the tag has no such block.
    bool FindAllocation(const void* address, int32_t tag, Allocation& out);
    // The live blocks of a tag.
    size_t GetBlockCount(int32_t tag);
    // Tag, name and context statistics under the lock.
    bool GetTagName(int32_t tag, DebugString& out);
    int32_t GetTagCount();
    Stat GetContextStat(int32_t context, int32_t tag);
    Stat GetNameStat(int32_t name, int32_t tag);
    DebugString GetContextName(int32_t context);
    // The calling thread's current context.
    int32_t GetCurrentContext();
    bool IsRecordingEvents();
    size_t GetEventCount();

    // Whether allocations keep their call stacks (the environment's choice
    // at creation; benchmarks switch it).
    bool GetRecordCallStacks() const { return mRecordCallStacks; }
    void SetRecordCallStacks(bool on) { mRecordCallStacks = on; }

    // The microsecond clock records are stamped with; null restores the
    // framework's.
    using Clock = int64_t (*)();
    void SetClock(Clock clock);

    // Forgets every block, context, name, thread, call stack and event and
    // the per-frame values; keeps the tags' names (tests start from here).
    void Clear();

    // For the leak scan: the live structure, under the debugger lock.
    Structure& GetStructure() { return mLive; }
    // Writes a snapshot message of `structure` with the live call tree.
    void WriteSnapshot(const char* name, const Structure& structure, bool withAllocations);

private:
    MemoryMonitor();

    struct CallNode {
        uintptr_t address = 0;
        int32_t index = -1;
        int32_t function = 0;
        int32_t parent = -1;
        Stat stat;
        DebugMap<const char*, int32_t> children;
    };

    // Under the lock.
    DebugVector<int32_t>& GetThreadContextStack();
    int32_t FindOrAddName(const char* name);
    int32_t AddContext(int32_t name);
    const char* FunctionName(uintptr_t address);
    CallNode* RecordCallStack(Allocation& record, int32_t size);
    int64_t Now() const;
    static void AddBlock(TagStats& stats, int32_t tag, int32_t size);
    static void RemoveBlock(TagStats& stats, int32_t tag, int32_t size);
    void WriteTagBlock(PacketWriter& packet, const Structure& structure, int32_t tag) const;
    void WriteCallTree(PacketWriter& packet) const;
    void AddEvent(bool allocation, uintptr_t address, int32_t tag, const Allocation& record);

    Structure mLive;
    DebugMap<uint32_t, DebugVector<int32_t>> mThreadStacks;
    bool mThreadSeen = false;
    // One copy of every function name; its characters are the name's
    // identity.
    std::set<DebugString, std::less<DebugString>, DebugStdAllocator<DebugString>> mSymbolNames;
    DebugMap<uintptr_t, const char*> mSymbolCache;
    // Hash to leaf node (-1: the root).
    DebugMap<int32_t, int32_t> mCallStacks;
    CallNode mRoot;
    DebugDeque<CallNode> mCallNodes;
    DebugVector<const char*> mFunctions;
    DebugMap<const char*, int32_t> mFunctionIndex;
    int64_t mStartTime = 0;
    bool mRecordingEvents = false;
    DebugVector<Event> mEvents;
    bool mRecordCallStacks = false;
    int32_t mAllocsThisFrame = 0;
    int32_t mFreesThisFrame = 0;
    int32_t mBytesAllocatedThisFrame = 0;
    int32_t mBytesFreedThisFrame = 0;
    Clock mClock = nullptr;
    std::atomic<Recorder*> mRecorder{nullptr};
    std::atomic<uint64_t> mRecordedAllocs{0};
    std::atomic<uint64_t> mRecordedFrees{0};
};

}  // namespace zkf::debugger
