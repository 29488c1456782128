/*
 * Implements a request handle whose copies share one heap state: the data, the cancel and valid
 * flags, the priority, the id and the response kind. A reference count guarded by a shared mutex
 * decides when that state is freed. The callbacks, their user values and the output pointers
 * belong to each copy, so setting them on one handle leaves existing copies alone. The response
 * setters write to the handle's output pointer, if it has one, and to the shared data;
 * InvokeCallback then reports the stored result.
 */
#include "tolmar/TolmarRequest.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zkwebtools/LockScope.h"
#include "zkwebtools/Mutex.h"

namespace tolmar {

namespace {

// The process's request numbers: the first handle of a run has number 1.
uint64_t gLastRequestNumber = 0;
// Counts shared states, not handles. Relaxed order is enough because no other data is published
// through it.
std::atomic<int32_t> gLiveSharedStates{0};

zkwebtools::Mutex& SequenceMutex()
{
    // Built on first use, so a request created during static initialization finds a working mutex.
    static zkwebtools::Mutex mutex;
    return mutex;
}

uint64_t NextRequestNumber()
{
    const zkwebtools::LockScope lock(&SequenceMutex());
    // Incremented before it is returned, so 0 is never handed out, and the lock keeps two threads
    // from getting the same number.
    return ++gLastRequestNumber;
}

}  // namespace

TolmarRequest::TolmarRequest()
    : mData(new TolmarRequestData()),
      mMutex(new zkwebtools::Mutex()),
      mReferenceCount(new int32_t(1)),
      mCancelled(new std::atomic<bool>(false)),
      mIdCell(new uint64_t(NextRequestNumber())),
      mPriority(new std::atomic<int32_t>(kDefaultPriority)),
      mValid(new std::atomic<bool>(true)),
      mResponseKind(new int32_t(kNoResponse))
{
    gLiveSharedStates.fetch_add(1, std::memory_order_relaxed);
}

TolmarRequest::TolmarRequest(const TolmarRequest& other)
    : mData(other.mData),
      mMutex(other.mMutex),
      mReferenceCount(other.mReferenceCount),
      mCompletion(other.mCompletion),
      mUserValue(other.mUserValue),
      mCancelled(other.mCancelled),
      mIdCell(other.mIdCell),
      mPriority(other.mPriority),
      mResultCallback(other.mResultCallback),
      mResultUserValue(other.mResultUserValue),
      mOutData(other.mOutData),
      mOutLength(other.mOutLength),
      mValid(other.mValid),
      mOutInteger(other.mOutInteger),
      mOutText(other.mOutText),
      mOutList(other.mOutList),
      mResponseKind(other.mResponseKind)
{
    // A released handle has a null mutex and no count; copying it gives another empty handle.
    if (mMutex != nullptr) {
        const zkwebtools::LockScope lock(mMutex);
        ++*mReferenceCount;
    }
}

TolmarRequest& TolmarRequest::operator=(const TolmarRequest& other)
{
    if (this != &other) {
        // The new reference is taken before the old one is dropped. If both handles share a state
        // with count 2, it goes to 3 and back to 2, never near zero.
        TolmarRequest copy(other);
        Release();
        mData = copy.mData;
        mMutex = copy.mMutex;
        mReferenceCount = copy.mReferenceCount;
        mCompletion = copy.mCompletion;
        mUserValue = copy.mUserValue;
        mCancelled = copy.mCancelled;
        mIdCell = copy.mIdCell;
        mPriority = copy.mPriority;
        mResultCallback = copy.mResultCallback;
        mResultUserValue = copy.mResultUserValue;
        mOutData = copy.mOutData;
        mOutLength = copy.mOutLength;
        mValid = copy.mValid;
        mOutInteger = copy.mOutInteger;
        mOutText = copy.mOutText;
        mOutList = copy.mOutList;
        mResponseKind = copy.mResponseKind;
        // The copy's reference now belongs to this handle.
        copy.mData = nullptr;
        // Release returns at once on a null mutex. Otherwise the destructor of copy would drop the
        // reference just handed over.
        copy.mMutex = nullptr;
    }
    return *this;
}

TolmarRequest::~TolmarRequest()
{
    Release();
}

void TolmarRequest::Release()
{
    // Makes a second release harmless, as the first one clears the mutex pointer.
    if (mMutex == nullptr) {
        return;
    }
    int32_t left = 0;
    {
        // The lock must end with this block, because FreeShared deletes the mutex. The count is
        // read under it, so of two last handles one sees 1 and the other 0.
        const zkwebtools::LockScope lock(mMutex);
        if (*mReferenceCount > 0) {
            --*mReferenceCount;
        }
        left = *mReferenceCount;
    }
    if (left == 0) {
        FreeShared();
    }
    mData = nullptr;
    mMutex = nullptr;
    mReferenceCount = nullptr;
    mCancelled = nullptr;
    mIdCell = nullptr;
    mPriority = nullptr;
    mValid = nullptr;
    mResponseKind = nullptr;
    mCompletion = nullptr;
    mResultCallback = nullptr;
    mResultUserValue = nullptr;
    mUserValue = nullptr;
    mOutData = nullptr;
    mOutLength = nullptr;
    mOutInteger = nullptr;
    mOutText = nullptr;
    mOutList = nullptr;
}

// Output pointers are not deleted, as they refer to the caller's variables.
void TolmarRequest::FreeShared()
{
    delete mData;
    delete mMutex;
    delete mReferenceCount;
    delete mCancelled;
    delete mIdCell;
    delete mPriority;
    delete mValid;
    delete mResponseKind;
    gLiveSharedStates.fetch_sub(1, std::memory_order_relaxed);
}

int32_t TolmarRequest::LiveSharedStates()
{
    return gLiveSharedStates.load(std::memory_order_relaxed);
}

int32_t TolmarRequest::ValidateParameter(const char* name, Json::ValueType type)
{
    const Json::Value& parameters = mData->parameters;
    // The object test guards isMember, which JsonCpp allows only on objects or null. The type must
    // match exactly: a parsed 5 is an intValue and fails a check for uintValue.
    if (parameters.isObject() && parameters.isMember(name) && parameters[name].type() == type) {
        return 0;
    }
    mValid->store(false, std::memory_order_release);
    mData->result = kResultInvalidParameter;
    return kResultInvalidParameter;
}

void TolmarRequest::Invalidate()
{
    mValid->store(false, std::memory_order_release);
    mData->result = kResultInvalidParameter;
}

bool TolmarRequest::IsValid() const
{
    return mValid->load(std::memory_order_acquire);
}

void TolmarRequest::Cancel()
{
    mCancelled->store(true, std::memory_order_release);
}

bool TolmarRequest::IsCancelled() const
{
    return mCancelled->load(std::memory_order_acquire);
}

void TolmarRequest::SetResultCallback(RequestCallback callback, void* userValue)
{
    // The pair stays with this copy: a callback handed another copy's value
    // would read it as its own kind of object.
    mResultCallback = callback;
    mResultUserValue = userValue;
}

void TolmarRequest::SetMessageOptions(const MessageOptions& options)
{
    // Stores a copy that all handles of the request see; a second call replaces it.
    mData->messageOptions = std::make_unique<MessageOptions>(options);
}

int32_t TolmarRequest::InvokeCallback()
{
    // A result callback takes precedence: the completion is not called and the cancel flag stays
    // as it is.
    if (mResultCallback != nullptr) {
        mResultCallback(mData->requestCode, std::string(), mData->result, mResultUserValue);
        return 0;
    }
    // Reads and clears the flag in one step, so one cancel marks the result once.
    if (mCancelled->exchange(false, std::memory_order_acq_rel)) {
        mData->result = kResultCancelled;
    }
    if (mCompletion == nullptr) {
        return kResultNoCallback;
    }
    mCompletion(*this);
    return 0;
}

void TolmarRequest::SetResponseData(const uint8_t* bytes, int32_t length)
{
    // A null pointer or a length such as -1 counts as no bytes.
    const size_t count = length > 0 && bytes != nullptr ? static_cast<size_t>(length) : 0;
    if (mOutData != nullptr) {
        uint8_t* copy = nullptr;
        if (count > 0) {
            // Allocated with malloc and not kept here, so the receiver must release it with free.
            copy = static_cast<uint8_t*>(std::malloc(count));
            if (copy != nullptr) {
                std::memcpy(copy, bytes, count);
            }
        }
        *mOutData = copy;
        if (mOutLength != nullptr) {
            *mOutLength = copy != nullptr ? static_cast<int32_t>(count) : 0;
        }
    }
    // The request keeps its own bytes, even if the allocation above failed.
    mData->responseData.assign(bytes, bytes + count);
    *mResponseKind = kData;
}

void TolmarRequest::SetResponseString(const std::string& text)
{
    if (mOutText != nullptr) {
        *mOutText = text;
    }
    mData->responseText = text;
    *mResponseKind = kText;
}

void TolmarRequest::SetResponseList(const std::vector<ServiceResponse>& list)
{
    if (mOutList != nullptr) {
        *mOutList = list;
    }
    mData->responseList = list;
    *mResponseKind = kList;
}

void TolmarRequest::SetResponseInteger(int32_t value)
{
    if (mOutInteger != nullptr) {
        *mOutInteger = value;
    }
    mData->responseInteger = value;
    *mResponseKind = kInteger;
}

std::string TolmarRequest::GetRequestId() const
{
    char text[64];
    // The number comes first, then the cell's address: request 7 gives "7_" and a pointer. Copies
    // share the cell and so the id.
    std::snprintf(text, sizeof(text), "%lld_%p", static_cast<long long>(*mIdCell), static_cast<const void*>(mIdCell));
    return text;
}

}  // namespace tolmar
