/*
 * Forwards the public calls on a connection to its implementation object. A UrlConnection is used
 * here only through its identifier, which is resolved anew on every call, so a connection that no
 * longer resolves is answered with an error code or a fixed value instead of a stale pointer. No
 * lock is taken at this level.
 */
#include "zkwebtools/UrlConnection.h"

#include "UrlConnectionImpl.h"
#include "UrlRequestImpl.h"
#include "zkwebtools/LockScope.h"
#include "zkwebtools/Result.h"
#include "zkwebtools/UrlRequest.h"
#include "zkwebtools/UrlResponse.h"

namespace zkwebtools {

// Attaching comes first because Start accepts only an attached connection. When Attach refuses,
// for instance because a transfer is running, Start is not called and that transfer goes on
// undisturbed.
int32_t UrlConnection::StartRequest(const UrlRequest& request)
{
    UrlConnectionImpl* connection = UrlConnectionImpl::Resolve(GetIdentifier());
    if (connection == nullptr) {
        return kResultInvalidHandle;
    }
    UrlRequestImpl* requestObject = UrlRequestImpl::Resolve(request.GetIdentifier());
    if (requestObject == nullptr) {
        return kResultInvalidArgument;
    }
    const int32_t result = connection->Attach(requestObject);
    return result != kResultOk ? result : connection->Start();
}

// Success may only mean that a running transfer was told to stop; WaitWhileRunning tells when it
// has ended.
int32_t UrlConnection::CancelRequest()
{
    UrlConnectionImpl* connection = UrlConnectionImpl::Resolve(GetIdentifier());
    return connection != nullptr ? connection->CancelTransfer() : kResultInvalidHandle;
}

bool UrlConnection::IsReady() const
{
    UrlConnectionImpl* connection = UrlConnectionImpl::Resolve(GetIdentifier());
    return connection != nullptr && connection->GetState() == kReady;
}

// Also true between attaching a request and starting it.
bool UrlConnection::IsRunning() const
{
    UrlConnectionImpl* connection = UrlConnectionImpl::Resolve(GetIdentifier());
    return connection != nullptr && connection->IsRunning();
}

// False means a timeout or an identifier that does not resolve.
bool UrlConnection::WaitWhileRunning(uint32_t milliseconds) const
{
    UrlConnectionImpl* connection = UrlConnectionImpl::Resolve(GetIdentifier());
    return connection != nullptr && connection->WaitWhileRunning(milliseconds);
}

// An identifier that does not resolve counts as failed, so a caller polling for either ready or
// failed still comes to an end.
bool UrlConnection::HasFailed() const
{
    UrlConnectionImpl* connection = UrlConnectionImpl::Resolve(GetIdentifier());
    return connection == nullptr || connection->GetState() == kFailed;
}

int32_t UrlConnection::GetLastError() const
{
    UrlConnectionImpl* connection = UrlConnectionImpl::Resolve(GetIdentifier());
    return connection != nullptr ? connection->GetLastError() : kResultInvalidHandle;
}

int32_t UrlConnection::GetSettings(CreationSettings* settings) const
{
    UrlConnectionImpl* connection = UrlConnectionImpl::Resolve(GetIdentifier());
    if (connection == nullptr) {
        return kResultInvalidHandle;
    }
    // The handle is checked before the pointer, so a bad handle decides the result when both are
    // wrong.
    if (settings == nullptr) {
        return kResultInvalidArgument;
    }
    *settings = connection->GetSettings();
    return kResultOk;
}

int32_t UrlConnection::GetLastReport(std::string* report) const
{
    UrlConnectionImpl* connection = UrlConnectionImpl::Resolve(GetIdentifier());
    if (connection == nullptr) {
        return kResultInvalidHandle;
    }
    if (report == nullptr) {
        return kResultInvalidArgument;
    }
    *report = connection->GetLastReport();
    return kResultOk;
}

bool UrlConnection::IsStreaming() const
{
    UrlConnectionImpl* connection = UrlConnectionImpl::Resolve(GetIdentifier());
    return connection != nullptr && connection->GetSettings().streaming;
}

// The response receives only an identifier, 0 when the connection does not resolve; a null pointer
// is ignored.
void UrlConnection::GetUrlResponse(UrlResponse* response) const
{
    if (response != nullptr) {
        *response = UrlResponse(UrlConnectionImpl::Resolve(GetIdentifier()) != nullptr ? GetIdentifier() : 0);
    }
}

}  // namespace zkwebtools
