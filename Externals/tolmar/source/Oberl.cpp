#include "tolmar/Oberl.h"

#include "tolmar/RequestBuilder.h"
#include "tolmar/ServiceRequest.h"
#include "zkwebtools/LockScope.h"

namespace tolmar {

Oberl::Oberl(const std::string& clientId, const std::string& serviceAddress) : BaseServiceManager(clientId, 1)
{
    SetServiceAddress(serviceAddress);
}

Oberl::~Oberl()
{
    // The e-tag lock dies with this class, before the base ends its callers.
    DrainCallers();
}

int32_t Oberl::GetUserConfig(const std::string& token, const std::string& eTag, const std::string& profileName,
                             const std::string& clustersSpace, const std::string& selector, const std::string& now,
                             uint8_t** data, int32_t* length)
{
    auto* request = new ServiceRequest(nullptr);
    request->method = ServiceRequest::kGet;
    request->requestCode = kGetUserConfigCode;
    RequestBuilder(GetServiceAddress())
        .Path("/configs/users/me")
        .PathPart("/", selector)
        .Token(token)
        .Text("&profile_name=", profileName)
        .Text("&clusters_space=", clustersSpace)
        .Text("&now=", now)
        .ApplyTo(*request);
    if (!eTag.empty()) {
        request->requestHeaders["If-None-Match"] = eTag;
    }
    request->responseHeaders["Etag"] = std::string();
    // The answer's e-tag is read after the exchange: this caller keeps a
    // reference beside the one the send takes over.
    request->AddReference();
    const int32_t result = SendCompleteRequestWithData(request, data, length);
    if (result == 0 || result == 304) {
        const zkwebtools::LockScope lock(&mETagLock);
        mETag = request->responseHeaders["Etag"];
    }
    request->Release();
    return result;
}

std::string Oberl::GetETag()
{
    const zkwebtools::LockScope lock(&mETagLock);
    return mETag;
}

}  // namespace tolmar
