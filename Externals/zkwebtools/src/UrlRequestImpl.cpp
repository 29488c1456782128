/*
 * Collects the URL, method, data and headers of one request and writes them to a libcurl easy
 * handle. Setting a URL makes the request configured, which ApplyTo requires; while it is sent,
 * the setters refuse changes with kResultAlreadySent. The setters and the reference count take the
 * request's mutex, whereas ApplyTo and GetRequestUrl take no lock themselves.
 */
#include "UrlRequestImpl.h"

#include <curl/curl.h>

#include "HandleTable.h"
#include "HandleTypeRegistry.h"
#include "SecretRedaction.h"
#include "zkwebtools/LockScope.h"
#include "zkwebtools/Log.h"
#include "zkwebtools/Result.h"

namespace zkwebtools {

UrlRequestImpl::UrlRequestImpl(const UrlRequest::CreationSettings& settings)
    : mOutputFile(settings.outputFile), mPriority(settings.priority)
{
}

UrlRequestImpl::~UrlRequestImpl()
{
    curl_slist_free_all(mHeaders);
}

bool UrlRequestImpl::CanBeDestroyed()
{
    LockScope lock(&mMutex);
    return mRefCount <= 0;
}

int32_t UrlRequestImpl::AddRef()
{
    LockScope lock(&mMutex);
    return ++mRefCount;
}

int32_t UrlRequestImpl::Release()
{
    LockScope lock(&mMutex);
    // The count stops at zero, so a surplus release cannot make it negative and swallow a later
    // AddRef.
    if (mRefCount > 0) {
        --mRefCount;
    }
    return mRefCount;
}

UrlRequestImpl* UrlRequestImpl::Resolve(uint32_t identifier)
{
    HandleTable* table = HandleTable::Instance();
    // The type is compared before the table lookup because the static_cast below checks nothing: a
    // handle of another type must not reach it.
    if (table == nullptr || identifier == 0 || HandleTable::TypeOf(identifier) != HandleTypeRegistry::RequestType()) {
        return nullptr;
    }
    return static_cast<UrlRequestImpl*>(table->Resolve(identifier));
}

int32_t UrlRequestImpl::SetUrl(const char* url, int32_t port)
{
    LockScope lock(&mMutex);
    if (mState == kSent) {
        return kResultAlreadySent;
    }
    if (url == nullptr) {
        return kResultInvalidArgument;
    }
    mUrl = url;
    mPort = port;
    // A request that is done becomes configured again here, keeping its method, data and headers.
    mState = kConfigured;
    return kResultOk;
}

int32_t UrlRequestImpl::SetUrlFromHost(int32_t scheme, const char* host, const char* path, int32_t port)
{
    LockScope lock(&mMutex);
    if (mState == kSent) {
        return kResultAlreadySent;
    }
    if (host == nullptr || (scheme != 0 && scheme != 1)) {
        return kResultInvalidArgument;
    }
    mUrl = scheme == 0 ? "http://" : "https://";
    mUrl += host;
    // A null path leaves the URL at the host, while an empty one still adds the slash.
    if (path != nullptr) {
        mUrl += "/";
        mUrl += path;
    }
    mPort = port;
    mState = kConfigured;
    return kResultOk;
}

int32_t UrlRequestImpl::SetMethod(int32_t method)
{
    LockScope lock(&mMutex);
    if (mState == kSent) {
        return kResultAlreadySent;
    }
    mMethod = method;
    return kResultOk;
}

int32_t UrlRequestImpl::SetData(const std::string& data)
{
    LockScope lock(&mMutex);
    if (mState == kSent) {
        return kResultAlreadySent;
    }
    // Going through c_str() cuts the data at its first zero byte. This replaces whatever AddData
    // gathered before.
    mData.assign(data.c_str());
    return kResultOk;
}

int32_t UrlRequestImpl::AddData(const char* key, const char* value)
{
    LockScope lock(&mMutex);
    if (mState == kSent) {
        return kResultAlreadySent;
    }
    if (key == nullptr || value == nullptr) {
        return kResultInvalidArgument;
    }
    // The separator goes only between pairs: "a", "1" and then "b", "2" give "a=1&b=2". Text from
    // SetData counts as the first part, and keys and values are added as they are.
    if (!mData.empty()) {
        mData += "&";
    }
    mData += key;
    mData += "=";
    mData += value;
    return kResultOk;
}

int32_t UrlRequestImpl::AddHeader(const char* name, const char* value)
{
    if (name == nullptr || value == nullptr) {
        return kResultInvalidArgument;
    }
    LockScope lock(&mMutex);
    if (mState == kSent) {
        return kResultAlreadySent;
    }
    const std::string line = std::string(name) + ": " + value;
    curl_slist* list = curl_slist_append(mHeaders, line.c_str());
    // A failed append returns null and leaves the old list intact, so mHeaders is overwritten only
    // after success; otherwise the earlier headers would be lost and never freed.
    if (list == nullptr) {
        return kResultOutOfMemory;
    }
    mHeaders = list;
    return kResultOk;
}

std::string UrlRequestImpl::GetRequestUrl() const
{
    const bool joinsQuery =
        mMethod == UrlRequest::kGet || mMethod == UrlRequest::kHead || mMethod == UrlRequest::kDelete;
    return joinsQuery && !mData.empty() ? mUrl + "?" + mData : mUrl;
}

bool UrlRequestImpl::ApplyTo(void* easy)
{
    if (mState != kConfigured) {
        return false;
    }
    CURL* handle = static_cast<CURL*>(easy);
    const std::string url = GetRequestUrl();
    // Online services send tokens and passwords in queries: logs never hold them.
    Log(kLogVerbose, "Setting request url : %s", RedactSecrets(url).c_str());
    // libcurl copies this string, so the local may go out of scope before the transfer runs.
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    // Port 0 leaves the choice to the URL or the scheme's default.
    if (mPort != 0) {
        Log(kLogVerbose, "Setting request port : %d", static_cast<int>(mPort));
        curl_easy_setopt(handle, CURLOPT_PORT, static_cast<long>(mPort));
    }
    // The easy handle was reset before this, so nothing of an earlier
    // request (a POST body above all) is still in effect; an unknown method
    // therefore sends a GET.
    switch (mMethod) {
    case UrlRequest::kPost:
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(mData.size()));
        // libcurl keeps only the pointer here, so mData must stay unchanged until the transfer
        // ends. The size set above spares it from measuring the text.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, mData.c_str());
        break;
    case UrlRequest::kHead:
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
        break;
    case UrlRequest::kDelete:
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "DELETE");
        break;
    default:
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        break;
    }
    if (mHeaders != nullptr) {
        // The list is not copied either: it must outlive the transfer, and the destructor frees
        // it.
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, mHeaders);
    }
    return true;
}

}  // namespace zkwebtools
