#include "zkf/debugger/PerfCounters.h"

#include <cstring>

namespace zkf::debugger {

PerfCounters& PerfCounters::GetInstance()
{
    static PerfCounters counters;
    return counters;
}

int PerfCounters::Find(const char* name) const
{
    for (size_t i = 0; i < mCount; ++i) {
        if (std::strcmp(mCounters[i].name, name) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

bool PerfCounters::Set(const char* name, uint64_t value)
{
    if (!name)
        return false;
    const size_t length = strnlen(name, NAME_CAPACITY);
    if (length >= NAME_CAPACITY)
        return false;
    SpinLock::ScopedLock scoped(mLock);
    int index = Find(name);
    if (index < 0) {
        if (mCount == MAX_COUNTERS)
            return false;
        index = static_cast<int>(mCount++);
        std::memcpy(mCounters[index].name, name, length + 1);
    }
    mCounters[index].value = value;
    return true;
}

bool PerfCounters::Get(const char* name, uint64_t& value)
{
    if (!name)
        return false;
    SpinLock::ScopedLock scoped(mLock);
    const int index = Find(name);
    if (index < 0)
        return false;
    value = mCounters[index].value;
    return true;
}

size_t PerfCounters::GetCount()
{
    SpinLock::ScopedLock scoped(mLock);
    return mCount;
}

void PerfCounters::Clear()
{
    SpinLock::ScopedLock scoped(mLock);
    mCount = 0;
}

void SetPerfCounter(const char* name, uint64_t value)
{
    PerfCounters::GetInstance().Set(name, value);
}

}  // namespace zkf::debugger
