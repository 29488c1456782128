#pragma once

#include <cstdint>

namespace tolmar {

class ThreadManagerService;
class TolmarRequest;
struct TypedRequest;

// The result of work whose request code names no operation.
constexpr int32_t kResultNoOperation = -100000;

// The operations behind request codes, filled in as each service lands. A
// typed operation reads its inputs from the record's parameters and writes
// the record's outputs; a handle operation runs the request form on the
// handle (its asynchronous flag already clear). Both answer the result.
using TypedOperation = int32_t (*)(TypedRequest& request);
using HandleOperation = int32_t (*)(TolmarRequest& request);

// Null removes the entry.
void SetTypedOperation(int32_t code, TypedOperation operation);
void SetHandleOperation(int32_t code, HandleOperation operation);

// Worker bodies: run the code's operation synchronously and report through
// the callback, then free the record (or release and free the handle copy).
void RunTypedRequest(ThreadManagerService* queue, TypedRequest* request);
void RunRequestByCode(ThreadManagerService* queue, TolmarRequest* copy);

// Releases a queued handle copy and frees it.
void FreeRequestCopy(TolmarRequest* copy);

}  // namespace tolmar
