#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <json/value.h>

#include "tolmar/RequestCallback.h"
#include "tolmar/ServiceResponse.h"
#include "tolmar/TolmarRequestData.h"

namespace zkwebtools {
class Mutex;
}

namespace tolmar {

// A request of the handle-based interface: parameters, a request code, a
// priority, callbacks and output bindings. Copies share the request (its
// data, flags, id and priority); the callbacks, the result callback's user
// value, the user value and the output bindings are copied with the handle,
// so a copy given another callback leaves the others' alone. The last release frees the
// shared state. The cancelled and valid flags are read by other threads
// (the queues, the update thread) than the one that writes them, so they
// are atomic.
class TolmarRequest {
public:
    using CompletionCallback = void (*)(TolmarRequest request);

    // Response kinds.
    enum ResponseKind : int32_t { kNoResponse = 0, kList = 1, kData = 2, kText = 3, kInteger = 4 };

    static constexpr int32_t kDefaultPriority = 50;
    static constexpr int32_t kResultCancelled = 606;
    static constexpr int32_t kResultNoCallback = -301;
    static constexpr int32_t kResultInvalidParameter = -22;

    TolmarRequest();
    TolmarRequest(const TolmarRequest& other);
    TolmarRequest& operator=(const TolmarRequest& other);
    ~TolmarRequest();

    // Drops this copy's reference; the last frees the shared state. A
    // released copy holds nothing and a second release does nothing.
    void Release();
    bool IsReleased() const { return mData == nullptr; }

    // 0 when the parameters hold `name` with exactly that JSON type (an
    // unsigned or real number is no signed integer); otherwise the valid
    // flag is cleared and the result and answer are -22.
    int32_t ValidateParameter(const char* name, Json::ValueType type);
    bool IsValid() const;
    // A parameter of the right type whose value the operation refuses: the
    // valid flag is cleared and the result becomes -22, as above.
    void Invalidate();

    // Delivers the end of the request: the result callback when set (the
    // cancelled flag untouched), else a cancelled request's result becomes
    // 606 and the completion callback gets a copy; -301 without either.
    int32_t InvokeCallback();

    // Responses: each hands a copy to the bound output, if any, keeps one and
    // sets the response kind.
    void SetResponseData(const uint8_t* bytes, int32_t length);
    void SetResponseString(const std::string& text);
    void SetResponseList(const std::vector<ServiceResponse>& list);
    void SetResponseInteger(int32_t value);
    // The names the service clients use for the same stores.
    void SetResponseText(const std::string& text) { SetResponseString(text); }
    void SetResponseBytes(int32_t length, const uint8_t* bytes) { SetResponseData(bytes, length); }

    // "<number>_<address>" of the shared identifier: every copy gives the same.
    std::string GetRequestId() const;
    uint64_t GetSequenceNumber() const { return *mIdCell; }

    // The caller's side.
    Json::Value& Parameters() { return mData->parameters; }
    void SetParameter(const char* name, const Json::Value& value) { mData->parameters[name] = value; }
    int32_t GetRequestCode() const { return mData->requestCode; }
    void SetRequestCode(int32_t code) { mData->requestCode = code; }
    // The priority is shared by every copy and read by the queue's update
    // thread while the caller's thread may change it: one atomic word.
    int32_t GetPriority() const { return mPriority->load(std::memory_order_relaxed); }
    void SetPriority(int32_t priority)
    {
        mPriority->store(priority, std::memory_order_relaxed);
        sPriorityChanges.fetch_add(1, std::memory_order_release);
    }
    // Counts every priority change of any request: a queue that sorted its
    // entries knows them still in order while this count and its entries
    // stay as they were.
    static uint32_t PriorityChanges() { return sPriorityChanges.load(std::memory_order_acquire); }
    bool IsAsync() const { return mData->async; }
    void SetAsync(bool async) { mData->async = async; }
    int32_t GetResult() const { return mData->result; }
    void SetResult(int32_t result) { mData->result = result; }
    void Cancel();
    bool IsCancelled() const;
    void SetCompletionCallback(CompletionCallback callback) { mCompletion = callback; }
    void SetResultCallback(RequestCallback callback, void* userValue);
    void SetUserValue(void* value) { mUserValue = value; }
    void* GetUserValue() const { return mUserValue; }
    // The content the message sends read when there is no payload; shared
    // by every copy.
    void SetMessageOptions(const MessageOptions& options);
    const MessageOptions* GetMessageOptions() const { return mData->messageOptions.get(); }
    std::map<std::string, std::string>& AdditionalFields() { return mData->additionalFields; }
    // The extra name/text pairs an operation sends (the matchmaker's room
    // filters, a score's extra fields); shared by every copy.
    void SetAdditionalFields(const std::map<std::string, std::string>& fields) { mData->additionalFields = fields; }
    void SetAdditionalField(const std::string& name, const std::string& value)
    {
        mData->additionalFields[name] = value;
    }

    // Output bindings: where the stores copy their responses.
    void BindData(uint8_t** data, int32_t* length)
    {
        mOutData = data;
        mOutLength = length;
    }
    void BindInteger(int32_t* out) { mOutInteger = out; }
    void BindText(std::string* out) { mOutText = out; }
    void BindList(std::vector<ServiceResponse>* out) { mOutList = out; }

    int32_t GetResponseKind() const { return *mResponseKind; }
    const std::vector<uint8_t>& GetResponseData() const { return mData->responseData; }
    const std::string& GetResponseText() const { return mData->responseText; }
    const std::vector<ServiceResponse>& GetResponseList() const { return mData->responseList; }
    int32_t GetResponseInteger() const { return mData->responseInteger; }

    // Tests: how many shared states are alive in the process.
    static int32_t LiveSharedStates();

private:
    void FreeShared();

    TolmarRequestData* mData;
    zkwebtools::Mutex* mMutex;
    int32_t* mReferenceCount;
    CompletionCallback mCompletion = nullptr;
    void* mUserValue = nullptr;
    std::atomic<bool>* mCancelled;
    uint64_t* mIdCell;
    std::atomic<int32_t>* mPriority;
    static inline std::atomic<uint32_t> sPriorityChanges{0};
    RequestCallback mResultCallback = nullptr;
    void* mResultUserValue = nullptr;
    uint8_t** mOutData = nullptr;
    int32_t* mOutLength = nullptr;
    std::atomic<bool>* mValid;
    int32_t* mOutInteger = nullptr;
    std::string* mOutText = nullptr;
    std::vector<ServiceResponse>* mOutList = nullptr;
    int32_t* mResponseKind;
};

}  // namespace tolmar
