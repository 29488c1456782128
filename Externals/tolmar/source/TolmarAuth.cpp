// The core's auth operations: the auth client in slot 10, logins with a
// scope and the token reads every other service's operations start from.

#include <optional>

#include "tolmar/Lurrow.h"
#include "tolmar/ThreadManager.h"
#include "tolmar/ThreadManagerService.h"
#include "tolmar/Tolmar.h"
#include "tolmar/TypedRequest.h"
#include "tolmar/Vandor.h"
#include "zkwebtools/LockScope.h"

namespace tolmar {

int32_t Tolmar::AuthCreateClient()
{
    if (!IsInitialized()) {
        return kResultNotInitialized;
    }
    const zkwebtools::LockScope slot(&mSlotLocks[kAuthSlot]);
    if (GetClient(kAuthSlot) != nullptr) {
        return 0;
    }
    std::string address;
    if (GetServiceUrl(nullptr, nullptr, "auth", &address, false) != 0 || address.empty()) {
        return kResultServiceNotStarted;
    }
    std::string clientId;
    {
        const zkwebtools::LockScope lock(&mCoreLock);
        clientId = mClientId;
    }
    const zkwebtools::LockScope facade(GetServiceMutex(kAuthSlot));
    mClients[kAuthSlot] = new Vandor(clientId, address);
    return 0;
}

int32_t Tolmar::AuthLoginWithScope(const char* scope, int32_t accountType, bool async, RequestCallback callback,
                                   void* userData)
{
    if (!IsInitialized()) {
        return kResultNotInitialized;
    }
    if (accountType < 0 || accountType >= kAccountTypeCount) {
        return kResultMissingParameter;
    }
    const int32_t allowed = CheckAccountType(accountType);
    if (allowed != 0) {
        return allowed;
    }
    const std::string scopes = scope != nullptr ? scope : "";
    if (async) {
        auto* request = new TypedRequest();
        request->requestCode = kAuthLoginCode;
        request->callback = callback;
        request->userData = userData;
        request->parameters["serviceName"] = scopes;
        request->parameters["accountType"] = accountType;
        return mThreadManager->AddTypedRequest(request);
    }
    const int32_t created = AuthCreateClient();
    if (created != 0) {
        return created;
    }
    Credential credential;
    std::string deviceId;
    {
        const zkwebtools::LockScope lock(&mCoreLock);
        if (accountType == kAnonymousAccount) {
            credential = mAnonymous;
        } else {
            const auto found = mCredentials.find(accountType);
            if (found == mCredentials.end()) {
                return kResultNoCredential;  // logged out meanwhile
            }
            credential = found->second;
        }
        deviceId = mDeviceInfo.networkAddress;
    }
    // Counted in under the facade lock that teardown deletes the client
    // under, so the client outlives this call.
    std::optional<Vandor::CallerScope> inside;
    Vandor* auth = nullptr;
    {
        const zkwebtools::LockScope facade(GetServiceMutex(kAuthSlot));
        auth = static_cast<Vandor*>(mClients[kAuthSlot]);
        if (auth == nullptr) {
            return kResultServiceNotStarted;
        }
        inside.emplace(*auth);
    }
    return auth->Authorize(nullptr, credential.password, deviceId, credential.userName, accountType, scopes, "",
                           kAnonymousAccount);
}

void Tolmar::GetAccessToken(std::string& token, int32_t accountType)
{
    if (!IsInitialized()) {
        token = "Tolmar not Initialized";
        return;
    }
    const zkwebtools::LockScope facade(GetServiceMutex(kAuthSlot));
    auto* auth = static_cast<Vandor*>(mClients[kAuthSlot]);
    token = auth != nullptr ? auth->GetAccessToken(accountType) : std::string(Vandor::kNoToken);
}

int32_t Tolmar::AuthCopyAccessToken(int32_t accountType, std::string& token)
{
    const zkwebtools::LockScope facade(GetServiceMutex(kAuthSlot));
    auto* auth = static_cast<Vandor*>(mClients[kAuthSlot]);
    if (auth == nullptr) {
        return kResultNoAuthClient;
    }
    return auth->CopyAccessToken(accountType, token);
}

bool Tolmar::IsLoggedIn(int32_t accountType)
{
    const zkwebtools::LockScope lock(&mCoreLock);
    return mCredentials.count(accountType) != 0;
}

void Tolmar::SetCredential(const Credential& credential)
{
    const zkwebtools::LockScope lock(&mCoreLock);
    mCredentials[credential.accountType] = credential;
}

void Tolmar::AuthLogout(int32_t accountType)
{
    {
        const zkwebtools::LockScope lock(&mCoreLock);
        mCredentials.erase(accountType);
    }
    const zkwebtools::LockScope facade(GetServiceMutex(kAuthSlot));
    auto* auth = static_cast<Vandor*>(mClients[kAuthSlot]);
    if (auth != nullptr) {
        auth->RemoveAccessToken(accountType);
    }
}

int32_t Tolmar::AuthCancelAllRequests()
{
    if (!IsInitialized()) {
        return kResultNotInitialized;
    }
    const zkwebtools::LockScope facade(GetServiceMutex(kAuthSlot));
    BaseServiceManager* auth = mClients[kAuthSlot];
    if (auth == nullptr) {
        // The client may be waiting for its address.
        BaseServiceManager* locator = mClients[kLocatorSlot];
        if (locator != nullptr) {
            locator->CancelRequestsWithCode(kAuthLocateCode);
        }
        return 0;
    }
    {
        const zkwebtools::LockScope queues(&mThreadManager->GetMutex());
        mThreadManager->GetQueue(kAuthSlot).CancelAll();
    }
    return auth->CancelAllRequests();
}

}  // namespace tolmar
