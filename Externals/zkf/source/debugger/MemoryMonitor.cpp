/*
 * Keeps the books on live heap blocks and reports them to the debugger tool. RecordAlloc and
 * RecordFree count each call, pass it to an optional recorder and hand it on to OnAlloc and
 * OnDealloc. These file the block under its tag and address, and charge it to the thread's current
 * context and that context's name. PushContext and PopContext move a thread through the context
 * tree. Update publishes the frame's totals as perf counters, and OnMessage answers the tool from
 * mLive, the event list and the call tree. Helpers that take no lock themselves rely on their
 * caller holding the debugger lock.
 */
#include "zkf/debugger/MemoryMonitor.h"

#include "zkf/core/Clock.h"
#include "zkf/core/ProfilerScope.h"
#include "zkf/core/Thread.h"
#include "zkf/debugger/CallStackModule.h"
#include "zkf/debugger/Debugger.h"
#include "zkf/debugger/DebuggerLock.h"
#include "zkf/debugger/MemoryLeakDetector.h"
#include "zkf/debugger/PerfCounters.h"
#include "zkf/debugger/Profiler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace zkf::debugger {

namespace {

// Set while the monitor (or a recorder) runs on this thread: what the
// symboliser, the counters or a recorder allocate and free meanwhile passes
// unrecorded instead of re-entering the containers being changed.
thread_local bool tInMonitor = false;
// Set only around calls into the recorder. A heap call the recorder makes is not handed back to
// it, yet it still reaches OnAlloc or OnDealloc, since those are gated by tInMonitor alone.
thread_local bool tInRecorder = false;

// Guards nest: only the outermost one on a thread finds the flag clear, and only that one clears
// it again. When the constructor calls RegisterTag, the inner guard leaves the flag set for the
// rest of the outer scope.
class MonitorGuard {
public:
    MonitorGuard() : mEntered(!tInMonitor) { tInMonitor = true; }
    ~MonitorGuard()
    {
        if (mEntered)
            tInMonitor = false;
    }
    // False means this thread was already inside the monitor; OnAlloc and OnDealloc then return
    // without touching the books.
    bool Entered() const { return mEntered; }

private:
    bool mEntered;
};

// Block sizes are kept in 32 bits, so a larger block is counted at the ceiling: 3221225472 bytes
// are recorded as 2147483647. OnDealloc subtracts the recorded size, so both sides of the books
// use the same number.
int32_t Clamp32(size_t value)
{
    return value > size_t(INT32_MAX) ? INT32_MAX : int32_t(value);
}

}  // namespace

MemoryMonitor* MemoryMonitor::GetInstance()
{
    // Built in place and never destroyed: heaps report from static
    // constructors and destructors of any unit, in any order.
    alignas(MemoryMonitor) static unsigned char storage[sizeof(MemoryMonitor)];
    // The initialiser of a local static runs once even if several threads arrive together. It
    // creates the debugger first, so the host exists before this module does.
    static MemoryMonitor* instance = [] {
        Debugger::GetInstance();
        return new (storage) MemoryMonitor();
    }();
    return instance;
}

MemoryMonitor::MemoryMonitor() : Module("MEMORYMO", "")
{
    const char* record = std::getenv("RECORD_MEMORY_CALLSTACK");
    // Read once, at construction. The text must be exactly "true"; "1" or "TRUE" leaves call
    // stacks off.
    mRecordCallStacks = record != nullptr && std::strcmp(record, "true") == 0;
    ScopedLock lock;
    MonitorGuard guard;
    mStartTime = Now();
    // RegisterTag takes the debugger lock again while it is held here, so that lock has to be
    // re-entrant. Being the first, this tag gets index 0.
    RegisterTag("SYSTEM");
}

MemoryMonitor::~MemoryMonitor()
{
    // ~Module does not unregister, so it is done here, while the derived object is still whole.
    Unregister();
}

int64_t MemoryMonitor::Now() const
{
    return mClock ? mClock() : int64_t(GetMicroseconds());
}

// A null clock goes back to GetMicroseconds. Times already stored, mStartTime among them, are not
// converted, so SetStartTime has to follow if snapshot times are to count from the new clock.
void MemoryMonitor::SetClock(Clock clock)
{
    ScopedLock lock;
    mClock = clock;
}

void MemoryMonitor::SetStartTime()
{
    ScopedLock lock;
    mStartTime = Now();
}

// The returned index is the tag's id in the other calls, and it stays valid across Clear, which
// keeps the tags. Names are not compared: registering the same name twice gives two separate tags.
int32_t MemoryMonitor::RegisterTag(const char* name)
{
    ScopedLock lock;
    MonitorGuard guard;
    Tag& tag = mLive.tags.emplace_back();
    tag.name = name != nullptr ? name : "";
    return int32_t(mLive.tags.size() - 1);
}

// The stats are indexed by tag and grow only when a tag is first used, so readers must check the
// size. The peak follows the running total: allocating 100 and 50, freeing 100, then allocating 20
// leaves bytes at 70 and peak at 150.
void MemoryMonitor::AddBlock(TagStats& stats, int32_t tag, int32_t size)
{
    if (stats.size() <= size_t(tag))
        stats.resize(size_t(tag) + 1);
    Stat& stat = stats[size_t(tag)];
    stat.count += 1;
    stat.bytes += size;
    stat.peak = std::max(stat.peak, stat.bytes);
}

// The peak is left alone, as it records the highest total reached and not the present one.
void MemoryMonitor::RemoveBlock(TagStats& stats, int32_t tag, int32_t size)
{
    if (stats.size() <= size_t(tag))
        stats.resize(size_t(tag) + 1);
    Stat& stat = stats[size_t(tag)];
    stat.count -= 1;
    stat.bytes -= size;
}

// Names are matched by text in a linear search. An index stays good until Clear, because names are
// only appended, and contexts and packets refer to names by it.
int32_t MemoryMonitor::FindOrAddName(const char* name)
{
    for (size_t i = 0; i < mLive.names.size(); ++i) {
        if (mLive.names[i].name == name)
            return int32_t(i);
    }
    Name& added = mLive.names.emplace_back();
    added.name = name;
    return int32_t(mLive.names.size() - 1);
}

// Always adds a node, even for a name already in use: the same name under two parents gives two
// contexts that share one Name entry. The caller links the node to its parent.
int32_t MemoryMonitor::AddContext(int32_t name)
{
    Context& context = mLive.contexts.emplace_back();
    context.index = int32_t(mLive.contexts.size() - 1);
    context.name = name;
    return context.index;
}

// Returns the calling thread's stack, creating it with a root context on first use, so back() is
// valid for callers. Needs the debugger lock, and a MonitorGuard because naming the thread may
// symbolise and allocate.
DebugVector<int32_t>& MemoryMonitor::GetThreadContextStack()
{
    const uint32_t thread = Thread::GetCurrentThreadId();
    auto found = mThreadStacks.find(thread);
    if (found != mThreadStacks.end())
        return found->second;
    DebugString name = "<default>";
    if (mThreadSeen) {
        // Later threads are named after their outermost function.
        uintptr_t frames[kThreadNameDepth];
        const int count = CallStackModule::CaptureCallStack(frames, kThreadNameDepth, nullptr);
        CallStackModule* common = CallStackModule::GetInstance();
        CallStackModule::Symbol symbol;
        // The last captured frame is the outermost one within kThreadNameDepth. If nothing was
        // captured or it has no symbol, the name stays "<default>".
        if (count > 0 && common && common->Symbolize(frames[count - 1], symbol)) {
            name = "<";
            name += symbol.function;
            name += ">";
        }
    }
    mThreadSeen = true;
    // Two threads started from the same function share the name but get a root context each.
    const int32_t context = AddContext(FindOrAddName(name.c_str()));
    DebugVector<int32_t>& stack = mThreadStacks[thread];
    stack.push_back(context);
    return stack;
}

int32_t MemoryMonitor::GetCurrentContext()
{
    ScopedLock lock;
    MonitorGuard guard;
    return GetThreadContextStack().back();
}

// Enters a child of the current context, reusing the one made by an earlier push of the same name
// from here. Pushing "Load" twice in a row gives a "Load" inside "Load", not the same node. Each
// push needs a PopContext on the same thread.
void MemoryMonitor::PushContext(const char* name)
{
    ScopedLock lock;
    MonitorGuard guard;
    DebugVector<int32_t>& stack = GetThreadContextStack();
    const int32_t current = stack.back();
    auto found = mLive.contexts[size_t(current)].children.find(name);
    int32_t child = 0;
    if (found != mLive.contexts[size_t(current)].children.end()) {
        child = found->second;
    } else {
        child = AddContext(FindOrAddName(name != nullptr ? name : ""));
        // The parent is reached by index again, so nothing depends on a reference surviving the
        // growth of mLive.contexts in AddContext.
        mLive.contexts[size_t(current)].children[name] = child;
    }
    stack.push_back(child);
}

void MemoryMonitor::PopContext()
{
    ScopedLock lock;
    MonitorGuard guard;
    DebugVector<int32_t>& stack = GetThreadContextStack();
    // The root stays.
    if (stack.size() > 1)
        stack.pop_back();
}

// Symbolises an address once and answers from the cache afterwards. The text is owned by
// mSymbolNames, so the pointers kept in the call tree and in mFunctions are good only until Clear
// empties that set.
const char* MemoryMonitor::FunctionName(uintptr_t address)
{
    auto cached = mSymbolCache.find(address);
    if (cached != mSymbolCache.end())
        return cached->second;
    CallStackModule::Symbol symbol;
    if (CallStackModule* common = CallStackModule::GetInstance())
        common->Symbolize(address, symbol);
    else
        symbol.function = "error";
    // Inserting a name already present yields the stored one, so two addresses inside one function
    // get the same pointer.
    const char* name = mSymbolNames.insert(symbol.function).first->c_str();
    mSymbolCache[address] = name;
    return name;
}

// Never inlined: the frames the capture leaves out are counted from here
// (capture, this, OnAlloc and the hook that called it).
__attribute__((noinline)) MemoryMonitor::CallNode* MemoryMonitor::RecordCallStack(Allocation& record, int32_t size)
{
    uintptr_t frames[kMaxCallStackDepth];
    uint32_t hash = 0;
    const int count = CallStackModule::CaptureCallStack(frames, kMaxCallStackDepth, &hash);
    record.callStackHash = int32_t(hash);
    int32_t leaf = -1;
    // A hash seen before leads straight to its leaf; only a new stack pays for symbolising and for
    // the walk through the tree.
    auto known = mCallStacks.find(record.callStackHash);
    if (known != mCallStacks.end()) {
        leaf = known->second;
    } else {
        int32_t node = -1;
        // Frames come innermost first, so the walk starts at the far end and merges stacks by
        // function. With an empty tree, main, Load, Read creates nodes 0, 1 and 2; main, Load,
        // Parse then finds 0 and 1 and adds only node 3, whose parent is 1.
        for (int i = count - 1; i >= 0; --i) {
            const char* function = FunctionName(frames[i]);
            auto& children = node < 0 ? mRoot.children : mCallNodes[size_t(node)].children;
            auto child = children.find(function);
            if (child != children.end()) {
                node = child->second;
                continue;
            }
            auto index = mFunctionIndex.find(function);
            int32_t functionIndex = 0;
            if (index == mFunctionIndex.end()) {
                functionIndex = int32_t(mFunctions.size());
                mFunctions.push_back(function);
                mFunctionIndex[function] = functionIndex;
            } else {
                functionIndex = index->second;
            }
            CallNode& added = mCallNodes.emplace_back();
            // A node keeps the address of the first stack that reached it; later stacks through
            // the same function at another address do not change it.
            added.address = frames[i];
            added.index = int32_t(mCallNodes.size() - 1);
            added.function = functionIndex;
            added.parent = node;
            // `children` may belong to a node of the deque: emplace_back
            // keeps the other elements where they are.
            children[function] = added.index;
            node = added.index;
        }
        leaf = node;
        mCallStacks[record.callStackHash] = leaf;
    }
    // An empty capture leaves the leaf at -1 and is charged to mRoot. Only the leaf is charged, so
    // a caller's total is its own figure plus those of its descendants.
    CallNode& node = leaf < 0 ? mRoot : mCallNodes[size_t(leaf)];
    node.stat.count += 1;
    node.stat.bytes += size;
    node.stat.peak = std::max(node.stat.peak, node.stat.bytes);
    return &node;
}

// The profiler scope carries the event's index in mEvents as its text, so a sample in the profile
// can be matched to its entry in the event list. The number must be taken before the push: the
// first event is "0".
void MemoryMonitor::AddEvent(bool allocation, uintptr_t address, int32_t tag, const Allocation& record)
{
    char number[16];
    std::snprintf(number, sizeof(number), "%u", unsigned(mEvents.size()));
    ProfilerScope scope(allocation ? "[zkf] Alloc" : "[zkf] Dealloc", number, GetDefaultProfilerCategory());
    mEvents.push_back({allocation, address, tag, record});
}

// Files a new block under its tag and charges it to the context the calling thread is in. Calls
// made from inside the monitor and tags that were never registered are dropped.
void MemoryMonitor::OnAlloc(const AllocInfo& info)
{
    ScopedLock lock;
    MonitorGuard guard;
    if (!guard.Entered() || info.tag < 0 || size_t(info.tag) >= mLive.tags.size())
        return;
    Tag& tag = mLive.tags[size_t(info.tag)];
    const auto address = uintptr_t(info.address);
    // An address already live under this tag keeps its first record, so a repeated report does not
    // count twice.
    if (tag.blocks.count(address) != 0)
        return;
    const int32_t size = Clamp32(info.size);
    const int32_t context = GetThreadContextStack().back();
    Context& ctx = mLive.contexts[size_t(context)];
    AddBlock(ctx.stats, info.tag, size);
    AddBlock(mLive.names[size_t(ctx.name)].stats, info.tag, size);
    Allocation record;
    record.context = context;
    record.size = size;
    // Only the pointer is kept, not the text, so the file name has to outlive the block's record
    // and its events, as a __FILE__ literal does.
    record.file = info.file != nullptr ? info.file : "";
    record.line = info.line;
    record.mark = 1;
    record.time = Now();
    // Must come before the emplace and the event, which copy the record: it fills in
    // callStackHash, by which OnDealloc finds the leaf again.
    if (mRecordCallStacks)
        RecordCallStack(record, size);
    tag.blocks.emplace(address, record);
    if (mRecordingEvents)
        AddEvent(true, address, info.tag, record);
    mAllocsThisFrame += 1;
    mBytesAllocatedThisFrame += size;
}

// Takes a block off the books using its stored record. An address not filed under this tag, such
// as one allocated before a Clear, is ignored.
void MemoryMonitor::OnDealloc(const void* address, int32_t tagIndex)
{
    ScopedLock lock;
    MonitorGuard guard;
    if (!guard.Entered() || tagIndex < 0 || size_t(tagIndex) >= mLive.tags.size())
        return;
    Tag& tag = mLive.tags[size_t(tagIndex)];
    auto found = tag.blocks.find(uintptr_t(address));
    if (found == tag.blocks.end())
        return;
    const Allocation& record = found->second;
    // The context comes from the record, not from the current stack, so a block freed by another
    // thread or in another context is taken off where it was added.
    Context& ctx = mLive.contexts[size_t(record.context)];
    RemoveBlock(ctx.stats, tagIndex, record.size);
    RemoveBlock(mLive.names[size_t(ctx.name)].stats, tagIndex, record.size);
    if (record.callStackHash != 0) {
        auto leaf = mCallStacks.find(record.callStackHash);
        if (leaf != mCallStacks.end()) {
            // Mirrors RecordCallStack, where a leaf of -1 stands for mRoot.
            CallNode& node = leaf->second < 0 ? mRoot : mCallNodes[size_t(leaf->second)];
            node.stat.count -= 1;
            node.stat.bytes -= record.size;
        }
    }
    if (mRecordingEvents) {
        // A copy, so that the event carries the time of the free while its other fields still
        // describe the allocation.
        Allocation freed = record;
        freed.time = Now();
        AddEvent(false, found->first, tagIndex, freed);
    }
    mFreesThisFrame += 1;
    mBytesFreedThisFrame += record.size;
    // Last, because record and found refer to the entry being erased.
    tag.blocks.erase(found);
}

// The counter goes up before any filter, so it includes calls the monitor itself causes. The
// recorder is called without the debugger lock held by this function, and before the books change.
void MemoryMonitor::RecordAlloc(void* block, size_t size, const char* file, int line, int tag)
{
    mRecordedAllocs.fetch_add(1, std::memory_order_relaxed);
    if (Recorder* recorder = mRecorder.load(std::memory_order_acquire); recorder && !tInRecorder) {
        tInRecorder = true;
        recorder->OnAlloc(block, size, file, line, tag);
        tInRecorder = false;
    }
    // Checked here as well as by the guard in OnAlloc, so a nested call returns without taking the
    // lock.
    if (!tInMonitor)
        OnAlloc({block, size, file, line, tag});
}

void MemoryMonitor::RecordFree(void* block)
{
    mRecordedFrees.fetch_add(1, std::memory_order_relaxed);
    if (Recorder* recorder = mRecorder.load(std::memory_order_acquire); recorder && !tInRecorder) {
        tInRecorder = true;
        recorder->OnFree(block);
        tInRecorder = false;
    }
    if (!tInMonitor)
        OnDealloc(block, 0);
}

// Returns the previous recorder so that the caller can put it back; null turns recording off. The
// release half of the exchange pairs with the acquire loads in RecordAlloc and RecordFree, so they
// see a fully built recorder.
MemoryMonitor::Recorder* MemoryMonitor::SetRecorder(Recorder* recorder)
{
    return mRecorder.exchange(recorder, std::memory_order_acq_rel);
}

// Counts RecordAlloc calls, including those OnAlloc drops; direct calls to OnAlloc are not in it.
uint64_t MemoryMonitor::GetAllocCount() const
{
    return mRecordedAllocs.load(std::memory_order_relaxed);
}

uint64_t MemoryMonitor::GetFreeCount() const
{
    return mRecordedFrees.load(std::memory_order_relaxed);
}

// OnAlloc charges a block to exactly one context, so adding up the contexts counts it once.
// Contexts that never saw the tag have shorter stats and are skipped.
int32_t MemoryMonitor::TagLiveBytes(int32_t tag)
{
    ScopedLock lock;
    int32_t bytes = 0;
    for (const Context& context : mLive.contexts) {
        if (size_t(tag) < context.stats.size())
            bytes += context.stats[size_t(tag)].bytes;
    }
    return bytes;
}

// Closes a frame: publishes what was counted since the last call and starts again from zero. With
// 5 allocations and 3 frees, the net count published is 2.
void MemoryMonitor::Update()
{
    ScopedLock lock;
    MonitorGuard guard;
    // An event with address 0 and an empty file marks the frame boundary in the event list.
    if (mRecordingEvents)
        mEvents.push_back({true, 0, 0, Allocation{0, 0, "", 0, 0, 0, 0}});
    SetPerfCounter("AllocCount.SAlloc", mAllocsThisFrame);
    SetPerfCounter("AllocCount.Dealloc", mFreesThisFrame);
    SetPerfCounter("AllocCount.Net", mAllocsThisFrame - mFreesThisFrame);
    SetPerfCounter("AllocSize.SAlloc", mBytesAllocatedThisFrame);
    SetPerfCounter("AllocSize.Dealloc", mBytesFreedThisFrame);
    SetPerfCounter("AllocSize.Net", mBytesAllocatedThisFrame - mBytesFreedThisFrame);
    char name[128];
    for (size_t tag = 0; tag < mLive.tags.size(); ++tag) {
        std::snprintf(name, sizeof(name), "Alloc.%s", mLive.tags[tag].name.c_str());
        SetPerfCounter(name, TagLiveBytes(int32_t(tag)));
    }
    mAllocsThisFrame = 0;
    mFreesThisFrame = 0;
    mBytesAllocatedThisFrame = 0;
    mBytesFreedThisFrame = 0;
}

void MemoryMonitor::OnMessage(int32_t type, PacketReader& reader)
{
    switch (type) {
    case kRequestTags:
        SendTags();
        break;
    case kRequestSnapshot: {
        // A request without its flags is one without allocations.
        const int32_t withAllocations = reader.ReadOptionalInt32();
        reader.ReadOptionalInt32();
        const int32_t leakScan = reader.ReadOptionalInt32();
        if (leakScan != 0)
            SendLeaks();
        else
            SendSnapshot("Unnamed", withAllocations != 0);
        break;
    }
    case kSetHeapCheckMode:
        Profiler::GetInstance()->SetHeapCheckMode(reader.ReadInt32());
        break;
    case kStartEvents: {
        ScopedLock lock;
        mRecordingEvents = true;
        break;
    }
    case kStopEvents: {
        {
            ScopedLock lock;
            mRecordingEvents = false;
        }
        // Goes before the events, which name tags and contexts only by index; this packet carries
        // the tables to look them up in.
        SendTags();
        SendEvents();
        break;
    }
    case kRequestCallStack:
        SendCallStack(reader.ReadInt32());
        break;
    default:
        break;
    }
}

// Writes one tag's view of the whole structure: the name table, then the contexts, which refer to
// names and to their children by index. The field order is the packet format, and WriteCallTree
// follows the same layout.
void MemoryMonitor::WriteTagBlock(PacketWriter& packet, const Structure& structure, int32_t tag) const
{
    // Stats grow only as far as the highest tag used, so a tag beyond the end reads as zeros.
    const auto statOf = [tag](const TagStats& stats) {
        return size_t(tag) < stats.size() ? stats[size_t(tag)] : Stat{};
    };
    packet.WriteString(structure.tags[size_t(tag)].name.c_str()).WriteInt32(structure.tags[size_t(tag)].reserved);
    packet.WriteInt32(int32_t(structure.names.size()));
    for (const Name& name : structure.names) {
        const Stat stat = statOf(name.stats);
        packet.WriteString(name.name.c_str()).WriteInt32(stat.count).WriteInt32(stat.bytes).WriteInt32(stat.peak);
    }
    packet.WriteInt32(int32_t(structure.contexts.size()));
    for (const Context& context : structure.contexts) {
        const Stat stat = statOf(context.stats);
        packet.WriteInt32(context.name).WriteInt32(stat.count).WriteInt32(stat.bytes).WriteInt32(stat.peak);
        packet.WriteInt32(int32_t(context.children.size()));
        for (const auto& child : context.children)
            packet.WriteInt32(child.second);
    }
}

// Sends the same blocks as a snapshot, but without the allocation flag and the lists that
// WriteSnapshot adds after each one.
void MemoryMonitor::SendTags()
{
    ScopedLock lock;
    MonitorGuard guard;
    PacketWriter& packet = GetPacket();
    packet.Begin(kTags).WriteInt32(int32_t(mLive.tags.size()));
    for (size_t tag = 0; tag < mLive.tags.size(); ++tag)
        WriteTagBlock(packet, mLive, int32_t(tag));
    Send(packet);
}

// Shaped like one more tag block: functions stand in for names, with zero stats, and call nodes
// for contexts. The false says that no allocations follow. After it comes the table from stack
// hash to leaf node, which links the hash in an allocation record to the tree.
void MemoryMonitor::WriteCallTree(PacketWriter& packet) const
{
    packet.WriteString("CallStack").WriteInt32(mLive.tags.empty() ? 0 : mLive.tags[0].reserved);
    packet.WriteInt32(int32_t(mFunctions.size()));
    for (const char* function : mFunctions)
        packet.WriteString(function).WriteInt32(0).WriteInt32(0).WriteInt32(0);
    packet.WriteInt32(int32_t(mCallNodes.size()));
    for (const CallNode& node : mCallNodes) {
        packet.WriteUInt32(uint32_t(node.function))
            .WriteInt32(node.stat.count)
            .WriteInt32(node.stat.bytes)
            .WriteInt32(node.stat.peak);
        packet.WriteInt32(int32_t(node.children.size()));
        for (const auto& child : node.children)
            packet.WriteUInt32(uint32_t(child.second));
    }
    packet.WriteBool(false);
    packet.WriteInt32(int32_t(mCallStacks.size()));
    for (const auto& [hash, leaf] : mCallStacks)
        packet.WriteInt32(hash).WriteInt32(leaf);
}

// Needs the debugger lock held until it returns, since it builds into the shared packet and reads
// the books. The call tree comes from the live data even when another structure, such as the
// leaks, is passed in.
void MemoryMonitor::WriteSnapshot(const char* name, const Structure& structure, bool withAllocations)
{
    PacketWriter& packet = GetPacket();
    // One more than the tags, for the block WriteCallTree appends.
    packet.Begin(kSnapshot).WriteString(name).WriteInt32(int32_t(structure.tags.size()) + 1);
    for (size_t tag = 0; tag < structure.tags.size(); ++tag) {
        WriteTagBlock(packet, structure, int32_t(tag));
        packet.WriteBool(withAllocations);
        if (!withAllocations)
            continue;
        const AllocationMap& blocks = structure.tags[tag].blocks;
        packet.WriteInt32(int32_t(blocks.size()));
        // Files in order of first appearance, told apart by their text.
        DebugMap<std::string_view, int32_t> fileIndex;
        DebugVector<const char*> files;
        for (const auto& [address, record] : blocks) {
            const char* file = record.file != nullptr ? record.file : "";
            // A file seen before yields its earlier index: records from a, b, a are written with
            // 0, 1, 0, and the list after them holds a, b. The list can only follow the records,
            // as it is collected in the same pass.
            auto [at, added] = fileIndex.emplace(std::string_view(file), int32_t(files.size()));
            if (added)
                files.push_back(file);
            // Only the low 32 bits of the address are sent. Times count from mStartTime, and a
            // block older than that is sent as 0.
            packet.WriteInt32(int32_t(uint32_t(address)))
                .WriteInt32(record.context)
                .WriteInt32(record.size)
                .WriteInt32(at->second)
                .WriteInt32(record.line)
                .WriteInt32(record.mark)
                .WriteInt64(record.time >= mStartTime ? record.time - mStartTime : 0)
                .WriteInt32(record.callStackHash);
        }
        packet.WriteInt32(int32_t(files.size()));
        for (const char* file : files)
            packet.WriteString(file);
    }
    WriteCallTree(packet);
    Send(packet);
}

void MemoryMonitor::SendSnapshot(const char* name, bool withAllocations)
{
    ScopedLock lock;
    MonitorGuard guard;
    WriteSnapshot(name, mLive, withAllocations);
}

// Times go out as the clock gave them, not relative to mStartTime as in a snapshot. The list is
// emptied afterwards, so the next recording starts with event 0.
void MemoryMonitor::SendEvents()
{
    ScopedLock lock;
    MonitorGuard guard;
    PacketWriter& packet = GetPacket();
    packet.Begin(kEvents).WriteInt32(int32_t(mEvents.size()));
    for (const Event& event : mEvents) {
        packet.WriteBool(event.allocation)
            .WriteInt32(int32_t(uint32_t(event.address)))
            .WriteInt32(event.tag)
            .WriteInt32(event.record.context)
            .WriteInt32(event.record.size)
            .WriteString(event.record.file != nullptr ? event.record.file : "")
            .WriteInt32(event.record.line)
            .WriteInt64(event.record.time)
            .WriteInt32(event.record.callStackHash);
    }
    Send(packet);
    mEvents.clear();
}

// Rebuilds a stack from the tree by following the parents up from the leaf and reversing the
// result. Each address is the one its node was created with, so it may be a different call site in
// the same function. An unknown hash sends nothing.
void MemoryMonitor::SendCallStack(int32_t hash)
{
    ScopedLock lock;
    MonitorGuard guard;
    auto known = mCallStacks.find(hash);
    if (known == mCallStacks.end())
        return;
    // From the root down to the leaf.
    DebugVector<uintptr_t> addresses;
    // The list starts with a 0 entry ahead of the outermost frame; a leaf of -1 sends that entry
    // alone.
    addresses.push_back(0);
    DebugVector<uintptr_t> chain;
    for (int32_t node = known->second; node >= 0; node = mCallNodes[size_t(node)].parent)
        chain.push_back(mCallNodes[size_t(node)].address);
    addresses.insert(addresses.end(), chain.rbegin(), chain.rend());
    if (CallStackModule* common = CallStackModule::GetInstance())
        common->SendCallStack("MEMORYMO", "", int(addresses.size()), addresses.data());
}

// Hands out a copy, so the result stays usable after the block is freed and the lock released.
// When it returns false, out is untouched.
bool MemoryMonitor::FindAllocation(const void* address, int32_t tag, Allocation& out)
{
    ScopedLock lock;
    if (tag < 0 || size_t(tag) >= mLive.tags.size())
        return false;
    auto found = mLive.tags[size_t(tag)].blocks.find(uintptr_t(address));
    if (found == mLive.tags[size_t(tag)].blocks.end())
        return false;
    out = found->second;
    return true;
}

size_t MemoryMonitor::GetBlockCount(int32_t tag)
{
    ScopedLock lock;
    return tag >= 0 && size_t(tag) < mLive.tags.size() ? mLive.tags[size_t(tag)].blocks.size() : 0;
}

bool MemoryMonitor::GetTagName(int32_t tag, DebugString& out)
{
    ScopedLock lock;
    MonitorGuard guard;
    if (tag < 0 || size_t(tag) >= mLive.tags.size())
        return false;
    out = mLive.tags[size_t(tag)].name;
    return true;
}

int32_t MemoryMonitor::GetTagCount()
{
    ScopedLock lock;
    return int32_t(mLive.tags.size());
}

// An unknown context, or a tag it has not used yet, gives zeros, so a caller cannot tell these
// from a context with nothing in it.
MemoryMonitor::Stat MemoryMonitor::GetContextStat(int32_t context, int32_t tag)
{
    ScopedLock lock;
    if (context < 0 || size_t(context) >= mLive.contexts.size())
        return {};
    const TagStats& stats = mLive.contexts[size_t(context)].stats;
    return size_t(tag) < stats.size() ? stats[size_t(tag)] : Stat{};
}

MemoryMonitor::Stat MemoryMonitor::GetNameStat(int32_t name, int32_t tag)
{
    ScopedLock lock;
    if (name < 0 || size_t(name) >= mLive.names.size())
        return {};
    const TagStats& stats = mLive.names[size_t(name)].stats;
    return size_t(tag) < stats.size() ? stats[size_t(tag)] : Stat{};
}

DebugString MemoryMonitor::GetContextName(int32_t context)
{
    ScopedLock lock;
    MonitorGuard guard;
    if (context < 0 || size_t(context) >= mLive.contexts.size())
        return DebugString();
    return mLive.names[size_t(mLive.contexts[size_t(context)].name)].name;
}

bool MemoryMonitor::IsRecordingEvents()
{
    ScopedLock lock;
    return mRecordingEvents;
}

size_t MemoryMonitor::GetEventCount()
{
    ScopedLock lock;
    return mEvents.size();
}

// Forgets blocks, contexts, call stacks and events but keeps the tags, so their indexes remain
// valid. Blocks must go together with the contexts, because a record holds a context index that
// OnDealloc would follow.
void MemoryMonitor::Clear()
{
    ScopedLock lock;
    MonitorGuard guard;
    for (Tag& tag : mLive.tags)
        tag.blocks.clear();
    mLive.names.clear();
    mLive.contexts.clear();
    // The stacks hold context indexes too. Each thread gets a new root on its next use, and the
    // first one to arrive is "<default>" again.
    mThreadStacks.clear();
    mThreadSeen = false;
    mCallStacks.clear();
    mRoot.children.clear();
    mRoot.stat = {};
    mCallNodes.clear();
    // The call tree, mFunctions and the symbol cache hold pointers into mSymbolNames, so all of
    // them are emptied along with it.
    mFunctions.clear();
    mFunctionIndex.clear();
    mSymbolCache.clear();
    mSymbolNames.clear();
    mRecordingEvents = false;
    mEvents.clear();
    mAllocsThisFrame = 0;
    mFreesThisFrame = 0;
    mBytesAllocatedThisFrame = 0;
    mBytesFreedThisFrame = 0;
    mStartTime = Now();
}

}  // namespace zkf::debugger

namespace zkf::debugger {

// One lock spans the scan and the packet, so the leaks and the call tree sent with them describe
// the same moment. The detector has to live until the packet is written, and allocations are
// included in this snapshot.
void MemoryMonitor::SendLeaks()
{
    ScopedLock lock;
    MonitorGuard guard;
    MemoryLeakDetector detector(*this);
    detector.Scan();
    WriteSnapshot("Leaks", detector.GetLeaks(), true);
}

}  // namespace zkf::debugger
