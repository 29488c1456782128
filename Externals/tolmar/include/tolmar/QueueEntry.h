#pragma once

#include <atomic>
#include <cstdint>

namespace tolmar {

class TolmarRequest;
struct TypedRequest;

// One queued piece of work: a typed request or a heap copy of a request
// handle (which holds one reference), owned by the entry until a worker or
// the drop path has finished with it.
struct QueueEntry {
    enum Kind : int32_t { kTyped = 0, kHandle = 1 };

    int32_t kind = kTyped;
    TypedRequest* typed = nullptr;
    TolmarRequest* handle = nullptr;
    // Set by the worker once the work is over and nothing of the entry is
    // touched any more, so the update pass may free the worker at once
    // rather than wait for its thread to report the end.
    std::atomic<bool> finished{false};
};

// The priority an entry runs by: its handle's, or for a typed request the
// default priority 50.
int32_t EntryPriority(const QueueEntry* entry);
// True when a runs before b: the larger priority.
bool CompareRequestPriority(const QueueEntry* a, const QueueEntry* b);

// Ends an entry that will not run with 606: a handle's callback is invoked
// and its copy released and freed; a typed request is finished with an empty
// text. The caller frees the entry.
void EndDroppedRequest(QueueEntry* entry);

}  // namespace tolmar
