/*
 * Holds the outcome of one service call in a reference-counted record that one thread completes
 * while others wait. Complete stores the result, then publishes the state, then sets the signal
 * that WaitForCompletion sleeps on. The last Release deletes the record, so a caller needs its own
 * reference while it waits or reads the body.
 */
#include "tolmar/ServiceRequest.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tolmar/TolmarRequest.h"
#include "zkwebtools/LockScope.h"

namespace tolmar {

namespace {

// Identifiers of records without an owner count milliseconds of elapsed time
// from the start of the process.
const std::chrono::steady_clock::time_point gProcessStart = std::chrono::steady_clock::now();
std::atomic<int32_t> gLiveRecords{0};

int32_t MillisecondsSinceStart()
{
    const auto elapsed = std::chrono::steady_clock::now() - gProcessStart;
    return static_cast<int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace

ServiceRequest::ServiceRequest(TolmarRequest* owner) : mOwner(owner)
{
    if (owner != nullptr) {
        mIdentifier = owner->GetRequestId();
    } else {
        char text[64];
        // An address can be used again after a deletion, so the time is added: a record made 1.5 s
        // after the start ends in _1500.
        std::snprintf(text, sizeof(text), "%p_%d", static_cast<void*>(this), MillisecondsSinceStart());
        mIdentifier = text;
    }
    gLiveRecords.fetch_add(1, std::memory_order_relaxed);
}

ServiceRequest::~ServiceRequest()
{
    gLiveRecords.fetch_sub(1, std::memory_order_relaxed);
}

int32_t ServiceRequest::LiveRecords()
{
    return gLiveRecords.load(std::memory_order_relaxed);
}

void ServiceRequest::AddReference()
{
    const zkwebtools::LockScope lock(&mMutex);
    ++mReferenceCount;
}

void ServiceRequest::Release()
{
    int32_t left = 0;
    {
        const zkwebtools::LockScope lock(&mMutex);
        left = --mReferenceCount;
    }
    // Deletion waits until the scope above has unlocked, because mMutex is part of the object.
    if (left == 0) {
        delete this;
    }
}

int32_t ServiceRequest::GetReferenceCount()
{
    const zkwebtools::LockScope lock(&mMutex);
    return mReferenceCount;
}

void ServiceRequest::Complete(int32_t requestResult)
{
    result = requestResult;
    state.store(kCompleted, std::memory_order_release);
    mCompletion.Set();
}

void ServiceRequest::CompleteCancelled()
{
    responseBody = "606";
    Complete(kResultCancelled);
}

void ServiceRequest::WaitForCompletion()
{
    while (GetState() != kCompleted && GetState() != kCollected) {
        mCompletion.Wait();
    }
}

// The caller frees the malloc'd copy; an empty body and a failed allocation both give null and 0.
void ServiceRequest::CopyBody(uint8_t** out, int32_t* length) const
{
    *out = nullptr;
    *length = 0;
    if (responseBody.empty()) {
        return;
    }
    auto* copy = static_cast<uint8_t*>(std::malloc(responseBody.size()));
    if (copy == nullptr) {
        return;
    }
    std::memcpy(copy, responseBody.data(), responseBody.size());
    *out = copy;
    *length = static_cast<int32_t>(responseBody.size());
}

std::string ServiceRequest::BodyText() const
{
    // Going through c_str() ends the text at the first zero byte: the bytes a, b, 0, c give "ab"
    // here but all four from CopyBody.
    return std::string(responseBody.c_str());
}

}  // namespace tolmar
