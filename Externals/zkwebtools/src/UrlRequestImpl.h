#pragma once

#include <cstdint>
#include <string>

#include "ManagedObject.h"
#include "zkwebtools/Mutex.h"
#include "zkwebtools/UrlRequest.h"

struct curl_slist;

namespace zkwebtools {

// The object behind a request handle. Its fields cannot change while it is
// sent, so a transfer worker reads them without the request's lock.
class UrlRequestImpl : public ManagedObject {
public:
    enum State : int32_t { kNew = 1, kConfigured = 2, kSent = 3, kDone = 4 };

    explicit UrlRequestImpl(const UrlRequest::CreationSettings& settings);
    ~UrlRequestImpl() override;

    bool CanBeDestroyed() override;
    int32_t AddRef() override;
    int32_t Release() override;

    // The request whose handle is `identifier`; null when it does not resolve.
    static UrlRequestImpl* Resolve(uint32_t identifier);

    int32_t SetUrl(const char* url, int32_t port);
    // Scheme 0 builds "http://", 1 "https://"; any other is refused.
    int32_t SetUrlFromHost(int32_t scheme, const char* host, const char* path, int32_t port);
    int32_t SetMethod(int32_t method);
    int32_t SetData(const std::string& data);
    int32_t AddData(const char* key, const char* value);
    int32_t AddHeader(const char* name, const char* value);

    // Sets every request option of a freshly reset easy handle; false unless
    // configured. Called under the request's lock.
    bool ApplyTo(void* easy);
    // The URL a transfer requests (the query joined for all but POST).
    std::string GetRequestUrl() const;

    int32_t GetState() const { return mState; }
    void SetState(int32_t state) { mState = state; }
    int32_t GetMethod() const { return mMethod; }
    const std::string& GetData() const { return mData; }
    const std::string& GetOutputFile() const { return mOutputFile; }
    int32_t GetPriority() const { return mPriority; }
    Mutex& GetMutex() { return mMutex; }

private:
    int32_t mRefCount = 0;
    std::string mUrl;
    int32_t mPort = 0;
    std::string mData;
    int32_t mMethod = UrlRequest::kGet;
    int32_t mState = kNew;
    curl_slist* mHeaders = nullptr;
    Mutex mMutex;
    std::string mOutputFile;
    int32_t mPriority = 0;
};

}  // namespace zkwebtools
