#pragma once

#include <cstdint>

#include "aulo/core/Mutex.h"
#include "aulo/core/RecordList.h"

namespace aulo::vs {

// The process's in-memory copies of segment bytes, shared by reference
// count between the sounds that play the same segment. It has a lock of its
// own: plug-ins are created and destroyed on one thread while the mixer
// thread retargets the voices of others.
class VSBufferPool {
public:
    // The pool, made on first use; null when memory is out.
    static VSBufferPool* GetInstance();
    // Frees every buffer and the pool (after the last plug-in is gone).
    static void DestroyInstance();

    // A new buffer of `size` bytes with no reference yet; its id, or -1
    // when memory is out.
    int32_t CreateBuffer(int32_t size);
    // The buffer's bytes with one more reference; null for an unknown id.
    uint8_t* AddRef(int32_t id);
    // Drops one reference and frees the buffer at the last; -1.
    int32_t Release(int32_t id);
    // References held on a buffer; 0 for an unknown id.
    int32_t GetRefCount(int32_t id);
    int32_t GetBufferCount();

private:
    struct Entry {
        int32_t id;
        uint8_t* data;
        int32_t refs;
    };

    VSBufferPool() = default;
    ~VSBufferPool();
    // The entry's index, or -1.
    int32_t Find(int32_t id) const;

    // Ids are handed out in increasing order, so the list stays sorted.
    RecordList<Entry> mEntries;
    int32_t mNextId = 0;
    Mutex mMutex;

    template <typename T, typename... Args>
    friend T* aulo::New(const char*, const char*, int, Args&&...);
    template <typename T>
    friend void aulo::Delete(T*);
};

}  // namespace aulo::vs
