/*
 * Runs queued requests by looking up the operation registered for their request code. Two tables,
 * one for typed requests and one for handle requests, share a mutex. After the operation returns,
 * its result is delivered and the request is finished; a code with no entry yields
 * kResultNoOperation.
 */
#include "tolmar/RequestDispatch.h"

#include <map>
#include <string>

#include "tolmar/TolmarRequest.h"
#include "tolmar/TypedRequest.h"
#include "zkwebtools/LockScope.h"

namespace tolmar {

namespace {

struct OperationTables {
    zkwebtools::Mutex mutex;
    std::map<int32_t, TypedOperation> typed;
    std::map<int32_t, HandleOperation> handle;
};

OperationTables& Tables()
{
    // Built on first use, so operations can be registered during static initialisation in other
    // source files.
    static OperationTables tables;
    return tables;
}

template <typename Operation>
void SetEntry(std::map<int32_t, Operation>& table, int32_t code, Operation operation)
{
    const zkwebtools::LockScope lock(&Tables().mutex);
    // Registering a null operation removes the code's entry.
    if (operation == nullptr) {
        table.erase(code);
    } else {
        table[code] = operation;
    }
}

template <typename Operation>
Operation FindEntry(const std::map<int32_t, Operation>& table, int32_t code)
{
    const zkwebtools::LockScope lock(&Tables().mutex);
    const auto found = table.find(code);
    // The pointer is copied out and the lock released on return, so an operation runs without
    // holding the table mutex.
    return found != table.end() ? found->second : nullptr;
}

}  // namespace

void SetTypedOperation(int32_t code, TypedOperation operation)
{
    SetEntry(Tables().typed, code, operation);
}

void SetHandleOperation(int32_t code, HandleOperation operation)
{
    SetEntry(Tables().handle, code, operation);
}

void RunTypedRequest(ThreadManagerService* /*queue*/, TypedRequest* request)
{
    const TypedOperation operation = FindEntry(Tables().typed, request->requestCode);
    const int32_t result = operation != nullptr ? operation(*request) : kResultNoOperation;
    FinishTypedRequest(result, request, std::string());
}

void RunRequestByCode(ThreadManagerService* /*queue*/, TolmarRequest* copy)
{
    // Clearing the async flag makes the operation do its work now; RunRequestForm would otherwise
    // queue the request again.
    copy->SetAsync(false);
    const HandleOperation operation = FindEntry(Tables().handle, copy->GetRequestCode());
    copy->SetResult(operation != nullptr ? operation(*copy) : kResultNoOperation);
    // A request without a callback keeps its result; the -301 is not an error here.
    copy->InvokeCallback();
    FreeRequestCopy(copy);
}

void FreeRequestCopy(TolmarRequest* copy)
{
    if (copy != nullptr) {
        copy->Release();
        delete copy;
    }
}

}  // namespace tolmar
