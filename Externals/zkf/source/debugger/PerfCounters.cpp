/*
 * Holds named integer counters, each with its latest value and a ring of kSampleCount frame
 * samples, and sends the ring to the debugger tool whenever it is full. Set writes into the slot
 * at mSampleIndex, and Update, called once a frame, moves that slot on. The spin lock guards the
 * counters and the slot index; sending also takes the debugger lock, because the packet writer is
 * shared.
 */
#include "zkf/debugger/PerfCounters.h"

#include <new>
#include <string_view>

#include "zkf/debugger/Debugger.h"
#include "zkf/debugger/DebuggerLock.h"
#include "zkf/debugger/Packet.h"

namespace zkf::debugger {

PerfCounters::PerfCounters() : Module("PERFCNT", "") {}

PerfCounters::~PerfCounters()
{
    Unregister();
}

PerfCounters& PerfCounters::GetInstance()
{
    // Never destroyed: counters are published until the process ends.
    static PerfCounters* counters = [] {
        Debugger::GetInstance();
        return new PerfCounters();
    }();
    return *counters;
}

// Setting a counter twice in a frame keeps the last value. A counter not set in a frame keeps what
// its slot held from the round before.
bool PerfCounters::Set(const char* name, int32_t value)
{
    if (!name) {
        return false;
    }
    const std::string_view key(name);
    SpinLock::ScopedLock scoped(mLock);
    auto found = mCounters.find(key);
    // The lookup uses a view, so a std::string is built only when the counter is new.
    if (found == mCounters.end()) {
        found = mCounters.emplace(std::string(key), Counter{}).first;
    }
    found->second.latest = value;
    found->second.samples[mSampleIndex] = value;
    return true;
}

// When the counter does not exist, latest is left untouched.
bool PerfCounters::Get(const char* name, int32_t& latest)
{
    Counter counter;
    if (!GetCounter(name, counter)) {
        return false;
    }
    latest = counter.latest;
    return true;
}

bool PerfCounters::GetCounter(const char* name, Counter& counter)
{
    if (!name) {
        return false;
    }
    SpinLock::ScopedLock scoped(mLock);
    auto found = mCounters.find(std::string_view(name));
    if (found == mCounters.end()) {
        return false;
    }
    counter = found->second;
    return true;
}

size_t PerfCounters::GetCount()
{
    SpinLock::ScopedLock scoped(mLock);
    return mCounters.size();
}

void PerfCounters::CopyLatest(std::map<std::string, int32_t>& out)
{
    out.clear();
    // The names first, under the lock, then nothing is held while the
    // caller formats them.
    SpinLock::ScopedLock scoped(mLock);
    for (const auto& [name, counter] : mCounters)
        out.emplace(name, counter.latest);
}

// Also switches sampling off; it stays off until the tool sends kEnable again.
void PerfCounters::Clear()
{
    SpinLock::ScopedLock scoped(mLock);
    mCounters.clear();
    mSampleIndex = 0;
    mEnabled = false;
}

void PerfCounters::Update()
{
    Debugger* host = GetDebugger() ? GetDebugger() : Debugger::GetInstance();
    // Without a tool to see them the slot stays: each frame's values
    // overwrite the same one until a tool is there again.
    if (!mEnabled || !host->IsConnected()) {
        return;
    }
    int32_t next = mSampleIndex + 1;
    // The last slot has just been filled, so the whole ring goes out and writing starts over at 0.
    // Send takes mLock itself, so it has to run before the lock below.
    if (next == kSampleCount) {
        Send();
        next = 0;
    }
    SpinLock::ScopedLock scoped(mLock);
    mSampleIndex = next;
}

void PerfCounters::Send()
{
    // Held until the packet is sent, as other modules build into the same writer. It is taken
    // before mLock, the same order as when MemoryMonitor::Update sets counters under the debugger
    // lock.
    ScopedLock lock;
    PacketWriter& packet = GetPacket();
    {
        // Covers only the copying, so Set on other threads does not wait for the sending. Counters
        // are written whole, sample slots in index order.
        SpinLock::ScopedLock scoped(mLock);
        packet.Begin(kSamples).WriteInt32(int32_t(mCounters.size())).WriteInt32(kSampleCount);
        for (const auto& [name, counter] : mCounters) {
            packet.WriteString(name);
            for (int32_t sample : counter.samples) {
                packet.WriteInt32(sample);
            }
        }
    }
    // Qualified because this class's own Send hides the one in Module.
    Module::Send(packet);
}

void PerfCounters::OnMessage(int32_t type, PacketReader& reader)
{
    if (type == kEnable) {
        mEnabled = reader.ReadInt32() != 0;
    }
}

void SetPerfCounter(const char* name, int32_t value)
{
    PerfCounters::GetInstance().Set(name, value);
}

}  // namespace zkf::debugger
