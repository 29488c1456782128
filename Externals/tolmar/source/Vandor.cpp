/*
 * Talks to the account service over HTTPS for tokens, credentials, devices, aliases and approvals,
 * and caches one token entry per account type. Each request is built by MakeRequest and handed to
 * one of the SendCompleteRequest forms. Only Authorize puts a server answer into the cache; the
 * other requests give their answer or result code to the caller, who can store an entry with
 * StoreTokenEntry. mAuthorizeLock is held through a whole authorisation, network included, while
 * mCacheLock covers only the short accesses to the token map.
 */
#include "tolmar/Vandor.h"

#include <json/reader.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "tolmar/ClientSettings.h"
#include "tolmar/ServiceRequest.h"
#include "tolmar/Tolmar.h"
#include "zkwebtools/Hex.h"
#include "zkwebtools/LockScope.h"

namespace tolmar {

namespace {

// Joins the parts without encoding, for use as a single parameter value. Paths take the form that
// CredentialPath builds.
std::string CredentialText(int32_t accountType, const std::string& userName)
{
    return GetAccountTypeName(accountType) + ":" + userName;
}

// The reverse of SplitScopes: "a" and "b" give "a b", and an empty list gives an empty text.
std::string JoinScopes(const std::vector<std::string>& scopes)
{
    std::string text;
    for (const std::string& scope : scopes) {
        if (!text.empty()) {
            text += ' ';
        }
        text += scope;
    }
    return text;
}

// A member's text: empty when it is missing or not a string.
std::string MemberText(const Json::Value& answer, const char* name)
{
    const Json::Value& member = answer[name];
    return member.isString() ? member.asString() : std::string();
}

// The prefix and `value` as one whole path segment; nothing for an empty
// value. A caller's text never reaches another resource, not even "..".
void AppendPathSegment(const char* prefix, std::string& path, const std::string& value)
{
    if (!value.empty()) {
        path += prefix;
        zkwebtools::UrlEncodePathSegment(value, path);
    }
}

}  // namespace

// Moves scopes that are past their lifetime from the valid to the expired map. The names are kept
// because Authorize asks for them again with the next grant.
void Vandor::TokenEntry::ExpireScopes(int64_t now)
{
    for (auto scope = validScopes.begin(); scope != validScopes.end();) {
        const int64_t lifetime = scope->first == "auth_credential" ? kCredentialScopeLifetime : kScopeLifetime;
        // The limit itself still counts as valid: a scope expires once its age is greater than the
        // lifetime, not when it is equal.
        if (now - scope->second > lifetime) {
            expiredScopes[scope->first] = 0;
            // erase returns the scope after the removed one, so this branch must not advance the
            // iterator again.
            scope = validScopes.erase(scope);
        } else {
            ++scope;
        }
    }
}

Vandor::Vandor(const std::string& clientId, const std::string& serviceAddress) : BaseServiceManager(clientId, 1)
{
    SetServiceAddress(serviceAddress);
}

Vandor::~Vandor()
{
    // Authorisations still inside hold this client's own locks.
    DrainCallers();
}

// Splits at spaces only. Leading, trailing and doubled spaces yield no empty names: " a  b" gives
// "a" and "b".
std::vector<std::string> Vandor::SplitScopes(const std::string& scope)
{
    std::vector<std::string> scopes;
    size_t start = 0;
    while (start < scope.size()) {
        size_t end = scope.find(' ', start);
        if (end == std::string::npos) {
            end = scope.size();
        }
        if (end > start) {
            scopes.emplace_back(scope, start, end - start);
        }
        start = end + 1;
    }
    return scopes;
}

// The path must begin with a slash and be encoded already, as it is joined to the address
// unchanged. The methods here hand the new request to a send call and do not touch or delete it
// afterwards.
ServiceRequest* Vandor::MakeRequest(TolmarRequest* handle, int32_t method, int32_t code, const std::string& path)
{
    auto* request = new ServiceRequest(handle);
    request->method = method;
    request->requestCode = code;
    request->url = "https://" + GetServiceAddress() + path;
    return request;
}

// Shared by Authorize and RetrieveAccessToken so that both send the same fields. Without a
// forUserName the forCredentialType is ignored.
std::string Vandor::AuthorizeParameters(const std::string& password, const std::string& deviceId,
                                        const std::string& userName, int32_t accountType, const std::string& scope,
                                        const std::string& forUserName, int32_t forCredentialType)
{
    std::string data;
    AppendQueryParameter("client_id=", data, GetClientId());
    AppendQueryParameter("&username=", data, CredentialText(accountType, userName));
    AppendQueryParameter("&password=", data, password);
    AppendQueryParameter("&grant_type=", data, "password");
    AppendQueryParameter("&scope=", data, scope);
    AppendQueryParameter("&device_id=", data, deviceId);
    if (!forUserName.empty()) {
        AppendQueryParameter("&for_username=", data, forUserName);
        AppendQueryParameter("&for_credential_type=", data, GetAccountTypeName(forCredentialType));
    }
    return data;
}

// The caller must hold mCacheLock. The clock is read once, so all entries are measured against the
// same moment.
void Vandor::ExpireScopesLocked()
{
    const int64_t now = WallClockSeconds();
    for (auto& [type, entry] : mTokens) {
        entry.ExpireScopes(now);
    }
}

// Returns 0 without a request when the cached entry already covers the scopes asked for. Otherwise
// it asks for them together with all that the entry holds or once held: with "a" valid and "b"
// expired, a call for "c" sends "c a b". An empty scope is covered by any existing entry, but
// without an entry it still sends a request.
int32_t Vandor::Authorize(TolmarRequest* handle, const std::string& password, const std::string& deviceId,
                          const std::string& userName, int32_t accountType, const std::string& scope,
                          const std::string& forUserName, int32_t forCredentialType)
{
    // Declared before the lock so that it ends after it, since locals are destroyed in reverse
    // order. The destructor's DrainCallers must not let this object go while mAuthorizeLock is
    // still held.
    const CallerScope inside(*this);
    // Held until the answer is stored. A second caller wanting the same scopes waits here, then
    // finds them in the cache and sends nothing.
    const zkwebtools::LockScope authorizing(&mAuthorizeLock);
    std::vector<std::string> scopes = SplitScopes(scope);
    {
        // This block ends before the request is sent, so GetAccessToken and the other cache calls
        // do not wait for the network.
        const zkwebtools::LockScope cache(&mCacheLock);
        // Must come before the coverage check, or a scope past its lifetime would still count as
        // valid.
        ExpireScopesLocked();
        const auto found = mTokens.find(accountType);
        if (found != mTokens.end()) {
            const TokenEntry& entry = found->second;
            const bool covered = std::all_of(scopes.begin(), scopes.end(), [&entry](const std::string& name) {
                return entry.validScopes.count(name) != 0;
            });
            if (covered) {
                return 0;
            }
            // One grant covers everything the type holds, so the new token
            // does not lose the older scopes.
            for (const auto& [name, granted] : entry.validScopes) {
                scopes.push_back(name);
            }
            for (const auto& [name, unused] : entry.expiredScopes) {
                // A scope that is granted again keeps its name in expiredScopes, so a name may
                // already be in the list through the valid ones or the caller's own.
                if (std::find(scopes.begin(), scopes.end(), name) == scopes.end()) {
                    scopes.push_back(name);
                }
            }
        }
    }
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kAuthorizeCode, "/authorize");
    request->data = AuthorizeParameters(password, deviceId, userName, accountType, JoinScopes(scopes), forUserName,
                                        forCredentialType);
    std::string text;
    const int32_t result = SendCompleteRequestWithText(request, text);
    if (result != 0) {
        return result;
    }
    Json::Value answer;
    Json::CharReaderBuilder builder;
    std::istringstream stream(text);
    std::string errors;
    // An answer that is not a JSON object with a non-empty access_token is refused before the
    // cache is touched, so an earlier entry stays usable.
    if (!Json::parseFromStream(builder, stream, &answer, &errors) || !answer.isObject() ||
        MemberText(answer, "access_token").empty()) {
        return kResultBadAnswer;
    }
    const zkwebtools::LockScope cache(&mCacheLock);
    TokenEntry& entry = mTokens[accountType];
    entry.accountType = accountType;
    // The new token was requested for the whole list, older scopes included, so their lifetimes
    // all start again together.
    for (const std::string& name : scopes) {
        entry.validScopes[name] = static_cast<int32_t>(WallClockSeconds());
    }
    entry.accessToken = MemberText(answer, "access_token");
    entry.tokenType = MemberText(answer, "token_type");
    // Anything but an object is stored as null, so readers of the entry meet either an object or
    // null.
    const Json::Value& approvals = answer["approvals"];
    entry.approvals = approvals.isObject() ? approvals : Json::Value();
    entry.refreshToken = MemberText(answer, "refresh_token");
    return 0;
}

// Sends the same fields as Authorize but neither reads nor fills the cache. The server's answer
// goes to the caller as unparsed text.
int32_t Vandor::RetrieveAccessToken(TolmarRequest* handle, const std::string& password, const std::string& scope,
                                    std::string& text, const std::string& userName, int32_t accountType,
                                    const std::string& deviceId, const std::string& forUserName,
                                    int32_t forCredentialType)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kRetrieveAccessTokenCode, "/authorize");
    request->data =
        AuthorizeParameters(password, deviceId, userName, accountType, scope, forUserName, forCredentialType);
    request->data += "&access_token_only=1";
    return SendCompleteRequestWithText(request, text);
}

// The grant type argument is ignored, as this request is only ever a "refresh_token" grant. The
// cached entry is not updated: GetAccessToken goes on returning the old token until the caller
// stores a new entry.
int32_t Vandor::RefreshAccessToken(TolmarRequest* handle, const std::string& refreshToken,
                                   const std::string& /*grantType*/, const std::string& scope, std::string& text)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kRefreshAccessTokenCode, "/authorize");
    AppendQueryParameter("grant_type=", request->data, "refresh_token");
    AppendQueryParameter("&refresh_token=", request->data, refreshToken);
    AppendQueryParameter("&scope=", request->data, scope);
    return SendCompleteRequestWithText(request, text);
}

// The colon joins the type name and the encoded user name, so both form one path segment after the
// prefix. Callers append their own suffix, such as "/authenticate".
std::string Vandor::CredentialPath(const char* prefix, int32_t accountType, const std::string& userName)
{
    std::string path;
    AppendPathSegment(prefix, path, GetAccountTypeName(accountType));
    AppendQueryParameter(":", path, userName);
    return path;
}

int32_t Vandor::GetMyUser(TolmarRequest* handle, const std::string& accessToken, uint8_t** data, int32_t* length)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kGet, kGetMyUserCode, "/users/me");
    // GET requests put their parameters into the request's data as well; none are added to the URL
    // here.
    AppendQueryParameter("access_token=", request->data, accessToken);
    return SendCompleteRequestWithData(request, data, length);
}

// Reports only a result code. It obtains no token and leaves the cache alone, unlike Authorize.
int32_t Vandor::Authenticate(TolmarRequest* handle, const std::string& userName, const std::string& password,
                             int32_t credentialType)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kGet, kAuthenticateCode,
                                          CredentialPath("/", credentialType, userName) + "/authenticate");
    AppendQueryParameter("password=", request->data, password);
    AppendQueryParameter("&client_id=", request->data, GetClientId());
    return SendCompleteRequest(request);
}

int32_t Vandor::SetDeviceInfo(TolmarRequest* handle, const std::string& accessToken, const std::string& model,
                              const std::string& carrier, const std::string& country, const std::string& language)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kSetDeviceInfoCode, "/devices/mydevice");
    AppendQueryParameter("access_token=", request->data, accessToken);
    AppendQueryParameter("&model=", request->data, model);
    AppendQueryParameter("&carrier=", request->data, carrier);
    AppendQueryParameter("&country=", request->data, country);
    AppendQueryParameter("&language=", request->data, language);
    return SendCompleteRequest(request);
}

// Posts to the credential's own path, the one that Authenticate and ResetPassword extend with a
// suffix.
int32_t Vandor::CreateAccount(TolmarRequest* handle, const std::string& userName, const std::string& password,
                              int32_t credentialType, const std::string& contactAddress, const std::string& language)
{
    ServiceRequest* request =
        MakeRequest(handle, ServiceRequest::kPost, kCreateAccountCode, CredentialPath("/", credentialType, userName));
    AppendQueryParameter("password=", request->data, password);
    AppendQueryParameter("&contact_address=", request->data, contactAddress);
    AppendQueryParameter("&language=", request->data, language);
    return SendCompleteRequest(request);
}

int32_t Vandor::ChangeCredential(TolmarRequest* handle, const std::string& userName, const std::string& accessToken,
                                 int32_t accountType, const std::string& password, const std::string& contactAddress)
{
    // An empty password means that only the contact address changes. The two cases share the path
    // and the parameters; the request code tells them apart.
    const int32_t code = password.empty() ? kChangeContactAddressCode : kChangeCredentialCode;
    ServiceRequest* request =
        MakeRequest(handle, ServiceRequest::kPost, code, CredentialPath("/me/credentials/", accountType, userName));
    AppendQueryParameter("access_token=", request->data, accessToken);
    AppendQueryParameter("&password=", request->data, password);
    AppendQueryParameter("&contact_address=", request->data, contactAddress);
    return SendCompleteRequest(request);
}

// Needs neither a token nor parameters: the path alone names the account.
int32_t Vandor::ResetPassword(TolmarRequest* handle, const std::string& userName, int32_t accountType)
{
    return SendCompleteRequest(MakeRequest(handle, ServiceRequest::kPost, kResetPasswordCode,
                                           CredentialPath("/", accountType, userName) + "/password"));
}

// The credential to link travels as a parameter and not in the path, and ifExists goes to the
// server as given.
int32_t Vandor::LinkCredential(TolmarRequest* handle, const std::string& password, const std::string& accessToken,
                               const std::string& userName, int32_t credentialType, const std::string& ifExists)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kLinkCredentialCode, "/users/me/credentials");
    AppendQueryParameter("credential=", request->data, CredentialText(credentialType, userName));
    AppendQueryParameter("&password=", request->data, password);
    AppendQueryParameter("&access_token=", request->data, accessToken);
    AppendQueryParameter("&if_exists=", request->data, ifExists);
    return SendCompleteRequest(request);
}

int32_t Vandor::UnlinkCredential(TolmarRequest* handle, const std::string& accessToken, const std::string& userName,
                                 int32_t credentialType)
{
    // The credential is sent twice: as this plain text in a parameter, and in encoded form in the
    // path.
    const std::string credential = CredentialText(credentialType, userName);
    // The path names the credential as the other credential paths do, the
    // user name encoded, so that no name reaches another resource.
    ServiceRequest* request =
        MakeRequest(handle, ServiceRequest::kPost, kUnlinkCredentialCode,
                    CredentialPath("/users/me/credentials/", credentialType, userName) + "/unlink");
    AppendQueryParameter("credential=", request->data, credential);
    AppendQueryParameter("&access_token=", request->data, accessToken);
    return SendCompleteRequest(request);
}

// Here the user name and the credential type are separate parameters, not the joined text that
// LinkCredential sends.
int32_t Vandor::SetPermissions(TolmarRequest* handle, const std::string& accessToken, const std::string& scope,
                               const std::string& userName, int32_t credentialType)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kSetPermissionsCode, "/me/permissions");
    AppendQueryParameter("username=", request->data, userName);
    AppendQueryParameter("&access_token=", request->data, accessToken);
    AppendQueryParameter("&credential_type=", request->data, GetAccountTypeName(credentialType));
    AppendQueryParameter("&scope=", request->data, scope);
    return SendCompleteRequest(request);
}

int32_t Vandor::EncryptToken(TolmarRequest* handle, const std::string& accessToken, const std::string& nonce,
                             uint8_t** data, int32_t* length)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kEncryptTokenCode, "/encrypt_token");
    AppendQueryParameter("access_token=", request->data, accessToken);
    AppendQueryParameter("&nonce=", request->data, nonce);
    return SendCompleteRequestWithData(request, data, length);
}

int32_t Vandor::CreateAlias(TolmarRequest* handle, const std::string& accessToken, std::string& text)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kCreateAliasCode, "/games/mygame/alias");
    AppendQueryParameter("access_token=", request->data, accessToken);
    return SendCompleteRequestWithText(request, text);
}

int32_t Vandor::GetAlias(TolmarRequest* handle, const std::string& accessToken, const std::string& alias,
                         std::string& text)
{
    std::string path = "/games/mygame/alias";
    // An empty alias adds nothing, not even the slash, so the request then goes to the same path
    // that CreateAlias posts to.
    AppendPathSegment("/", path, alias);
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kGet, kGetAliasCode, path);
    AppendQueryParameter("access_token=", request->data, accessToken);
    return SendCompleteRequestWithText(request, text);
}

int32_t Vandor::SetApproval(TolmarRequest* handle, const std::string& accessToken, const std::string& approvalType)
{
    std::string path;
    AppendPathSegment("/users/me/approvals/", path, approvalType);
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kGet, kSetApprovalCode, path + "/set");
    AppendQueryParameter("access_token=", request->data, accessToken);
    // The caller has no say in this value: each call sends "False".
    AppendQueryParameter("&granted=", request->data, "False");
    return SendCompleteRequest(request);
}

int32_t Vandor::RequestApproval(TolmarRequest* handle, const std::string& accessToken, const std::string& recipient,
                                const std::string& approvalType)
{
    std::string path;
    AppendPathSegment("/users/me/approvals/", path, approvalType);
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kRequestApprovalCode, path + "/request");
    AppendQueryParameter("access_token=", request->data, accessToken);
    AppendQueryParameter("&recipient=", request->data, recipient);
    return SendCompleteRequest(request);
}

// Returns the cached token as it is, even when its scopes have run out, because their age is
// checked in Authorize and ExpireScopes. Without an entry the result is kNoToken.
std::string Vandor::GetAccessToken(int32_t accountType)
{
    const zkwebtools::LockScope cache(&mCacheLock);
    const auto found = mTokens.find(accountType);
    return found != mTokens.end() ? found->second.accessToken : std::string(kNoToken);
}

// For callers that must tell a missing entry from a token: it returns 404 and leaves `token`
// unchanged when there is none.
int32_t Vandor::CopyAccessToken(int32_t accountType, std::string& token)
{
    const zkwebtools::LockScope cache(&mCacheLock);
    const auto found = mTokens.find(accountType);
    if (found == mTokens.end()) {
        return 404;
    }
    token = found->second.accessToken;
    return 0;
}

// Drops the scope names together with the token, so the next Authorize asks only for the scopes it
// is given. An authorisation already under way still stores its entry when it finishes.
void Vandor::RemoveAccessToken(int32_t accountType)
{
    const zkwebtools::LockScope cache(&mCacheLock);
    mTokens.erase(accountType);
}

// The form for callers without the lock; Authorize uses ExpireScopesLocked because it holds
// mCacheLock already.
void Vandor::ExpireScopes()
{
    const zkwebtools::LockScope cache(&mCacheLock);
    ExpireScopesLocked();
}

// Hands out a copy, so the caller can read it without the lock but does not see later changes. On
// false, `entry` is unchanged.
bool Vandor::GetTokenEntry(int32_t accountType, TokenEntry& entry)
{
    const zkwebtools::LockScope cache(&mCacheLock);
    const auto found = mTokens.find(accountType);
    if (found == mTokens.end()) {
        return false;
    }
    entry = found->second;
    return true;
}

// The entry's own accountType is the key, so it must be set beforehand. An existing entry of that
// type is replaced whole, scope times included, and not merged.
void Vandor::StoreTokenEntry(const TokenEntry& entry)
{
    const zkwebtools::LockScope cache(&mCacheLock);
    mTokens[entry.accountType] = entry;
}

}  // namespace tolmar
