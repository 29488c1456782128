#include "tolmar/Vandor.h"

#include <json/reader.h>

#include <algorithm>
#include <sstream>

#include "tolmar/ClientSettings.h"
#include "tolmar/ServiceRequest.h"
#include "tolmar/Tolmar.h"
#include "zkwebtools/LockScope.h"

namespace tolmar {

namespace {

std::string CredentialText(int32_t accountType, const std::string& userName)
{
    return GetAccountTypeName(accountType) + ":" + userName;
}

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

}  // namespace

void Vandor::TokenEntry::ExpireScopes(int64_t now)
{
    for (auto scope = validScopes.begin(); scope != validScopes.end();) {
        const int64_t lifetime = scope->first == "auth_credential" ? kCredentialScopeLifetime : kScopeLifetime;
        if (now - scope->second > lifetime) {
            expiredScopes[scope->first] = 0;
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

Vandor::~Vandor() = default;

std::vector<std::string> Vandor::SplitScopes(const std::string& scope)
{
    std::vector<std::string> scopes;
    std::istringstream pieces(scope);
    std::string piece;
    while (std::getline(pieces, piece, ' ')) {
        if (!piece.empty()) {
            scopes.push_back(piece);
        }
    }
    return scopes;
}

ServiceRequest* Vandor::MakeRequest(TolmarRequest* handle, int32_t method, int32_t code, const std::string& path)
{
    auto* request = new ServiceRequest(handle);
    request->method = method;
    request->requestCode = code;
    request->url = "https://" + GetServiceAddress() + path;
    return request;
}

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

void Vandor::ExpireScopesLocked()
{
    const int64_t now = WallClockSeconds();
    for (auto& [type, entry] : mTokens) {
        entry.ExpireScopes(now);
    }
}

int32_t Vandor::Authorize(TolmarRequest* handle, const std::string& password, const std::string& deviceId,
                          const std::string& userName, int32_t accountType, const std::string& scope,
                          const std::string& forUserName, int32_t forCredentialType)
{
    const zkwebtools::LockScope authorizing(&mAuthorizeLock);
    std::vector<std::string> scopes = SplitScopes(scope);
    {
        const zkwebtools::LockScope cache(&mCacheLock);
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
    if (!Json::parseFromStream(builder, stream, &answer, &errors) || !answer.isObject() ||
        MemberText(answer, "access_token").empty()) {
        return kResultBadAnswer;
    }
    const zkwebtools::LockScope cache(&mCacheLock);
    TokenEntry& entry = mTokens[accountType];
    entry.accountType = accountType;
    for (const std::string& name : scopes) {
        entry.validScopes[name] = static_cast<int32_t>(WallClockSeconds());
    }
    entry.accessToken = MemberText(answer, "access_token");
    entry.tokenType = MemberText(answer, "token_type");
    const Json::Value& approvals = answer["approvals"];
    entry.approvals = approvals.isObject() ? approvals : Json::Value();
    entry.refreshToken = MemberText(answer, "refresh_token");
    return 0;
}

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

int32_t Vandor::RefreshAccessToken(TolmarRequest* handle, const std::string& refreshToken,
                                   const std::string& /*grantType*/, const std::string& scope, std::string& text)
{
    ServiceRequest* request = MakeRequest(handle, ServiceRequest::kPost, kRefreshAccessTokenCode, "/authorize");
    AppendQueryParameter("grant_type=", request->data, "refresh_token");
    AppendQueryParameter("&refresh_token=", request->data, refreshToken);
    AppendQueryParameter("&scope=", request->data, scope);
    return SendCompleteRequestWithText(request, text);
}

std::string Vandor::GetAccessToken(int32_t accountType)
{
    const zkwebtools::LockScope cache(&mCacheLock);
    const auto found = mTokens.find(accountType);
    return found != mTokens.end() ? found->second.accessToken : std::string(kNoToken);
}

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

void Vandor::RemoveAccessToken(int32_t accountType)
{
    const zkwebtools::LockScope cache(&mCacheLock);
    mTokens.erase(accountType);
}

void Vandor::ExpireScopes()
{
    const zkwebtools::LockScope cache(&mCacheLock);
    ExpireScopesLocked();
}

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

}  // namespace tolmar
