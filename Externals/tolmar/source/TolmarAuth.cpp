// The core's auth operations: the auth client in slot 10, logins with a
// scope and the token reads every other service's operations start from.

#include <optional>

#include "tolmar/Lurrow.h"
#include "tolmar/ThreadManager.h"
#include "tolmar/ThreadManagerService.h"
#include "tolmar/Tolmar.h"
#include "tolmar/TolmarRequest.h"
#include "tolmar/TypedRequest.h"
#include "tolmar/Vandor.h"
#include "zkwebtools/LockScope.h"

namespace tolmar {

namespace {

// Code that uses slot kAuthSlot casts the base pointer straight to Vandor with no run-time check,
// so this factory has to return a Vandor or a class derived from it. The caller gets a raw
// pointer, and nothing here keeps or deletes it.
BaseServiceManager* MakeAuthClient(const std::string& clientId, const std::string& address)
{
    return new Vandor(clientId, address);
}

}  // namespace

const ServiceFacade Tolmar::kAuthFacade = {"auth", kAuthSlot, kAuthLocateCode, "auth", &MakeAuthClient};

int32_t Tolmar::AuthCreateClient()
{
    return CreateServiceClient(kAuthFacade);
}

// Copies the credential out under the lock, so a caller can go on using it after another thread
// has logged the type out. On false the output is left as it was.
bool Tolmar::FindCredential(int32_t accountType, Credential& credential)
{
    const zkwebtools::LockScope lock(&mCoreLock);
    // The anonymous type always uses the anonymous credential, even after a
    // login of that type stored one.
    if (accountType == kAnonymousAccount) {
        credential = mAnonymous;
        return true;
    }
    const auto found = mCredentials.find(accountType);
    if (found == mCredentials.end()) {
        return false;
    }
    credential = found->second;
    return true;
}

// The device id is the network address text, returned by value so that it stays valid once the
// lock is released.
std::string Tolmar::GetDeviceId()
{
    const zkwebtools::LockScope lock(&mCoreLock);
    return mDeviceInfo.networkAddress;
}

// Runs the login in the calling thread, or queues it when async is set. The checks on
// initialization, range and CheckAccountType come first in both cases, so a refused account type
// never reaches the queue.
int32_t Tolmar::AuthLoginWithScope(const char* scope, int32_t accountType, bool async, RequestCallback callback,
                                   void* userData)
{
    if (!IsInitialized()) {
        return kResultNotInitialized;
    }
    // Valid types run from 0 to kAccountTypeCount - 1; both -1 and kAccountTypeCount itself are
    // turned away here.
    if (accountType < 0 || accountType >= kAccountTypeCount) {
        return kResultMissingParameter;
    }
    const int32_t allowed = CheckAccountType(accountType);
    if (allowed != 0) {
        return allowed;
    }
    // A null scope becomes an empty text, since building a std::string from a null pointer is
    // undefined.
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
    if (!FindCredential(accountType, credential)) {
        return kResultNoCredential;  // logged out meanwhile
    }
    const std::string deviceId = GetDeviceId();
    // EnterClient receives this empty optional by reference. It is declared out here so that a
    // scope placed in it lasts until the function returns, after Authorize has finished with the
    // client.
    std::optional<BaseServiceManager::CallerScope> inside;
    auto* auth = static_cast<Vandor*>(EnterClient(kAuthSlot, inside));
    if (auth == nullptr) {
        return kResultServiceNotStarted;
    }
    return auth->Authorize(nullptr, credential.password, deviceId, credential.userName, accountType, scopes, "",
                           kAnonymousAccount);
}

// Work done in the calling thread leaves its result in the request as well as returning it.
// Parameters are validated before the async branch, so a malformed request is answered at once and
// not queued.
int32_t Tolmar::AuthLoginWithScope(TolmarRequest& request)
{
    if (!IsInitialized()) {
        request.SetResult(kResultNotInitialized);
        return kResultNotInitialized;
    }
    const Json::Value& parameters = request.Parameters();
    request.ValidateParameter("accountType", Json::intValue);
    request.ValidateParameter("scope", Json::stringValue);
    // A member that is present but null counts as absent, so it is neither validated nor sent as a
    // name. The credential type below follows the same rule and then falls back to
    // kAnonymousAccount.
    const bool forUser = parameters.isMember("for_username") && !parameters["for_username"].isNull();
    const bool forType = parameters.isMember("for_credential_type") && !parameters["for_credential_type"].isNull();
    if (forUser) {
        request.ValidateParameter("for_username", Json::stringValue);
    }
    if (forType) {
        request.ValidateParameter("for_credential_type", Json::intValue);
    }
    if (!request.IsValid()) {
        return request.GetResult();
    }
    const int32_t accountType = parameters["accountType"].asInt();
    const int32_t forCredentialType = forType ? parameters["for_credential_type"].asInt() : kAnonymousAccount;
    if (!IsAccountType(accountType) || !IsAccountType(forCredentialType)) {
        request.Invalidate();
        return request.GetResult();
    }
    if (request.IsAsync()) {
        request.SetRequestCode(kAuthLoginCode);
        return mThreadManager->AddRequest(request);
    }
    // From here each step runs only while result is still 0, so the first failure is the one
    // stored in the request.
    int32_t result = AuthCreateClient();
    if (result == 0) {
        result = CheckAccountType(accountType);
    }
    Credential credential;
    if (result == 0 && !FindCredential(accountType, credential)) {
        result = kResultNoCredential;
    }
    if (result == 0) {
        const std::string forUserName = forUser ? parameters["for_username"].asString() : std::string();
        std::optional<BaseServiceManager::CallerScope> inside;
        auto* auth = static_cast<Vandor*>(EnterClient(kAuthSlot, inside));
        result = auth == nullptr
                     ? static_cast<int32_t>(kResultServiceNotStarted)
                     : auth->Authorize(&request, credential.password, GetDeviceId(), credential.userName, accountType,
                                       parameters["scope"].asString(), forUserName, forCredentialType);
    }
    request.SetResult(result);
    return result;
}

// Works on a copy because kAuthFacade is const and shared. Only the scope differs, so the token
// still comes through the auth client and its slot.
int32_t Tolmar::GetAuthRequestToken(TolmarRequest& request, const char* scope, std::string& token)
{
    ServiceFacade facade = kAuthFacade;
    facade.scope = scope;
    return GetServiceRequestToken(facade, request, token);
}

// There is no result code: the token text itself carries a failure, either the message below or
// Vandor::kNoToken when the slot is empty. AuthCopyAccessToken suits callers that must tell a
// failure from a token.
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

// There is one credential per account type, so a second login of a type replaces the first.
void Tolmar::SetCredential(const Credential& credential)
{
    const zkwebtools::LockScope lock(&mCoreLock);
    mCredentials[credential.accountType] = credential;
}

// Forgets both halves of a login: the stored credential and the token the client holds. Logging
// out a type that has no credential is harmless, as erase ignores a missing key.
void Tolmar::AuthLogout(int32_t accountType)
{
    {
        const zkwebtools::LockScope lock(&mCoreLock);
        mCredentials.erase(accountType);
    }
    // The core lock was released at the end of the block above, so this function never holds it
    // while waiting for the service mutex.
    const zkwebtools::LockScope facade(GetServiceMutex(kAuthSlot));
    auto* auth = static_cast<Vandor*>(mClients[kAuthSlot]);
    if (auth != nullptr) {
        auth->RemoveAccessToken(accountType);
    }
}

int32_t Tolmar::AuthCancelAllRequests()
{
    return CancelServiceRequests(kAuthFacade);
}

}  // namespace tolmar
