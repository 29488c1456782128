/*
 * Orders queued work by priority and finishes entries that are dropped before they run, so their
 * callers still get a cancelled result.
 */
#include "tolmar/QueueEntry.h"

#include <string>

#include "tolmar/RequestDispatch.h"
#include "tolmar/TolmarRequest.h"
#include "tolmar/TypedRequest.h"

namespace tolmar {

int32_t EntryPriority(const QueueEntry* entry)
{
    if (entry->kind == QueueEntry::kHandle && entry->handle != nullptr) {
        return entry->handle->GetPriority();
    }
    return TolmarRequest::kDefaultPriority;
}

// Puts the higher priority first. Equal priorities compare false both ways, which a sort
// comparator must guarantee.
bool CompareRequestPriority(const QueueEntry* a, const QueueEntry* b)
{
    return EntryPriority(a) > EntryPriority(b);
}

void EndDroppedRequest(QueueEntry* entry)
{
    if (entry->kind == QueueEntry::kHandle && entry->handle != nullptr) {
        // The result is set before the callback so the callback can read it, and the copy is freed
        // last.
        entry->handle->SetResult(TolmarRequest::kResultCancelled);
        entry->handle->InvokeCallback();
        FreeRequestCopy(entry->handle);
        entry->handle = nullptr;
    } else if (entry->kind == QueueEntry::kTyped && entry->typed != nullptr) {
        FinishTypedRequest(TolmarRequest::kResultCancelled, entry->typed, std::string());
        entry->typed = nullptr;
    }
}

}  // namespace tolmar
