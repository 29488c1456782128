/*
 * Forwards the calls made on a request handle to the object behind it. The handle is resolved
 * again on every call, so one that no longer resolves yields kResultInvalidHandle, and otherwise
 * the object's own result comes back. The std::string overloads convert their text and go through
 * the pointer versions.
 */
#include "zkwebtools/UrlRequest.h"

#include "UrlRequestImpl.h"
#include "zkwebtools/Result.h"

namespace zkwebtools {

int32_t UrlRequest::SetUrl(const char* url, int32_t port)
{
    UrlRequestImpl* request = UrlRequestImpl::Resolve(GetIdentifier());
    return request != nullptr ? request->SetUrl(url, port) : kResultInvalidHandle;
}

int32_t UrlRequest::SetUrl(const char* host, const char* path, int32_t port)
{
    UrlRequestImpl* request = UrlRequestImpl::Resolve(GetIdentifier());
    return request != nullptr ? request->SetUrlFromHost(1, host, path, port) : kResultInvalidHandle;
}

int32_t UrlRequest::SetUrl(const std::string& host, const std::string& path, int32_t port)
{
    // c_str() is never null, so even an empty path adds the slash after the host.
    return SetUrl(host.c_str(), path.c_str(), port);
}

int32_t UrlRequest::SetMethod(int32_t method)
{
    UrlRequestImpl* request = UrlRequestImpl::Resolve(GetIdentifier());
    return request != nullptr ? request->SetMethod(method) : kResultInvalidHandle;
}

int32_t UrlRequest::SetData(const std::string& data)
{
    UrlRequestImpl* request = UrlRequestImpl::Resolve(GetIdentifier());
    return request != nullptr ? request->SetData(data) : kResultInvalidHandle;
}

int32_t UrlRequest::AddData(const char* key, const char* value)
{
    UrlRequestImpl* request = UrlRequestImpl::Resolve(GetIdentifier());
    return request != nullptr ? request->AddData(key, value) : kResultInvalidHandle;
}

int32_t UrlRequest::AddData(const char* key, const std::string& value)
{
    // The value ends at its first zero byte.
    return AddData(key, value.c_str());
}

int32_t UrlRequest::AddHeader(const char* name, const char* value)
{
    UrlRequestImpl* request = UrlRequestImpl::Resolve(GetIdentifier());
    return request != nullptr ? request->AddHeader(name, value) : kResultInvalidHandle;
}

int32_t UrlRequest::AddHeader(const std::string& name, const std::string& value)
{
    return AddHeader(name.c_str(), value.c_str());
}

}  // namespace zkwebtools
