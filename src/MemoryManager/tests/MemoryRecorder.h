#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>

#include "zkf/debugger/MemoryMonitor.h"

namespace gametest {

// Keeps the monitor's records in a fixed table while it lives (it must not
// allocate: every free of the process reaches it). Only records whose block
// is watched, or all allocations from a file that ends with `fileSuffix`, are
// kept, so that the test framework's own traffic stays out.
class MemoryRecorder : public zkf::debugger::MemoryMonitor::Recorder {
public:
    struct Record {
        bool isFree;
        void* block;
        size_t size;
        const char* file;
        int line;
        int tag;
    };
    static constexpr int kCapacity = 16384;

    explicit MemoryRecorder(const char* fileSuffix = nullptr) : mSuffix(fileSuffix), mRecords(new Record[kCapacity])
    {
        mPrevious = zkf::debugger::MemoryMonitor::GetInstance()->SetRecorder(this);
    }
    ~MemoryRecorder() { zkf::debugger::MemoryMonitor::GetInstance()->SetRecorder(mPrevious); }
    MemoryRecorder(const MemoryRecorder&) = delete;
    MemoryRecorder& operator=(const MemoryRecorder&) = delete;

    void OnAlloc(void* block, size_t size, const char* file, int line, int tag) override
    {
        if (mSuffix && !EndsWith(file, mSuffix)) {
            return;
        }
        Add({false, block, size, file, line, tag});
    }
    void OnFree(void* block) override { Add({true, block, 0, nullptr, 0, 0}); }

    int Count() const { return mCount.load() < kCapacity ? mCount.load() : kCapacity; }
    const Record& At(int index) const { return mRecords[index]; }
    // The first allocation record of `block`, or null.
    const Record* AllocOf(const void* block) const { return Find(block, false); }
    const Record* FreeOf(const void* block) const { return Find(block, true); }
    int FreesOf(const void* block) const
    {
        int frees = 0;
        for (int i = 0; i < Count(); ++i) {
            frees += mRecords[i].isFree && mRecords[i].block == block ? 1 : 0;
        }
        return frees;
    }

    static bool EndsWith(const char* text, const char* suffix)
    {
        if (text == nullptr) {
            return false;
        }
        const size_t length = std::strlen(text);
        const size_t suffixLength = std::strlen(suffix);
        return length >= suffixLength && std::strcmp(text + length - suffixLength, suffix) == 0;
    }

private:
    void Add(const Record& record)
    {
        const int index = mCount.fetch_add(1);
        if (index < kCapacity) {
            mRecords[index] = record;
        }
    }
    const Record* Find(const void* block, bool isFree) const
    {
        for (int i = 0; i < Count(); ++i) {
            if (mRecords[i].block == block && mRecords[i].isFree == isFree) {
                return &mRecords[i];
            }
        }
        return nullptr;
    }

    const char* mSuffix;
    zkf::debugger::MemoryMonitor::Recorder* mPrevious = nullptr;
    std::atomic<int> mCount{0};
    std::unique_ptr<Record[]> mRecords;
};

}  // namespace gametest
