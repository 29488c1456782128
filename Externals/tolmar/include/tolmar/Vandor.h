#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <json/value.h>

#include "tolmar/BaseServiceManager.h"
#include "zkwebtools/Mutex.h"

namespace tolmar {

class TolmarRequest;

// The REST client of the authentication service ("auth"). It keeps one
// access token per account type together with the scopes that token was
// granted for, and asks the service again only for scopes it lacks or whose
// grant has expired.
class Vandor : public BaseServiceManager {
public:
    static constexpr int32_t kAuthorizeCode = 2502;
    static constexpr int32_t kRetrieveAccessTokenCode = 2503;
    static constexpr int32_t kRefreshAccessTokenCode = 2520;
    // An authorisation answer that is not JSON or carries no access token.
    static constexpr int32_t kResultBadAnswer = -12;
    // The answer of a token read for a type without a cached token.
    static constexpr const char* kNoToken = "Token NOT Available";
    // Scope lifetimes in seconds: the short-lived credential scope and the rest.
    static constexpr int64_t kCredentialScopeLifetime = 720;
    static constexpr int64_t kScopeLifetime = 7200;

    // The cached grant of one account type.
    struct TokenEntry {
        std::string accessToken;
        std::string tokenType;
        std::string refreshToken;
        // The answer's "approvals" when it was an object, else null.
        Json::Value approvals;
        int32_t accountType = 0;
        // Scope name to the second (since 1970) it was granted.
        std::map<std::string, int32_t> validScopes;
        // Names whose grant ran out; they are asked for again with the next
        // authorisation of the type.
        std::map<std::string, int32_t> expiredScopes;

        // Moves every scope older than its lifetime to the expired ones; a
        // scope exactly as old as its lifetime is still valid.
        void ExpireScopes(int64_t now);
    };

    // The service's address without its scheme.
    Vandor(const std::string& clientId, const std::string& serviceAddress);
    ~Vandor() override;

    // Makes sure the type's token covers the scopes of the space-separated
    // text: 0 without a request when it does, else the "/authorize"
    // exchange's result (-12 for an answer without a token). Authorisations
    // run one at a time; the cache itself is locked only around its reads
    // and the merge, never across the exchange, so token reads go on.
    int32_t Authorize(TolmarRequest* handle, const std::string& password, const std::string& deviceId,
                      const std::string& userName, int32_t accountType, const std::string& scope,
                      const std::string& forUserName, int32_t forCredentialType);
    // A token for the scope as it is, handed back as the answer's text; the
    // cache is left alone.
    int32_t RetrieveAccessToken(TolmarRequest* handle, const std::string& password, const std::string& scope,
                                std::string& text, const std::string& userName, int32_t accountType,
                                const std::string& deviceId, const std::string& forUserName, int32_t forCredentialType);
    // A new token from a refresh token; the grant type sent is always
    // "refresh_token" whatever is asked, and the cache is left alone.
    int32_t RefreshAccessToken(TolmarRequest* handle, const std::string& refreshToken, const std::string& grantType,
                               const std::string& scope, std::string& text);

    // The type's cached token, or kNoToken.
    std::string GetAccessToken(int32_t accountType);
    // 0 and the token, or 404 leaving the text alone.
    int32_t CopyAccessToken(int32_t accountType, std::string& token);
    void RemoveAccessToken(int32_t accountType);
    void ExpireScopes();
    // Tests and the facade: a copy of the type's entry; false without one.
    bool GetTokenEntry(int32_t accountType, TokenEntry& entry);

    // The scope text split at spaces, empty pieces dropped, in order.
    static std::vector<std::string> SplitScopes(const std::string& scope);

private:
    // The "/authorize" parameters up to and including the device id and the
    // optional for-user pair.
    std::string AuthorizeParameters(const std::string& password, const std::string& deviceId,
                                    const std::string& userName, int32_t accountType, const std::string& scope,
                                    const std::string& forUserName, int32_t forCredentialType);
    ServiceRequest* MakeRequest(TolmarRequest* handle, int32_t method, int32_t code, const std::string& path);
    void ExpireScopesLocked();

    std::map<int32_t, TokenEntry> mTokens;
    // Guards mTokens.
    zkwebtools::Mutex mCacheLock;
    // Keeps authorisations one at a time across their exchange.
    zkwebtools::Mutex mAuthorizeLock;
};

}  // namespace tolmar
