#pragma once

#include <atomic>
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
    static constexpr int32_t kGetMyUserCode = 2507;
    static constexpr int32_t kAuthenticateCode = 2508;
    static constexpr int32_t kSetDeviceInfoCode = 2509;
    static constexpr int32_t kCreateAccountCode = 2511;
    static constexpr int32_t kChangeCredentialCode = 2512;
    static constexpr int32_t kChangeContactAddressCode = 2513;
    static constexpr int32_t kResetPasswordCode = 2514;
    static constexpr int32_t kLinkCredentialCode = 2515;
    static constexpr int32_t kUnlinkCredentialCode = 2516;
    static constexpr int32_t kSetPermissionsCode = 2517;
    static constexpr int32_t kEncryptTokenCode = 2518;
    static constexpr int32_t kRefreshAccessTokenCode = 2520;
    static constexpr int32_t kCreateAliasCode = 2521;
    static constexpr int32_t kGetAliasCode = 2522;
    static constexpr int32_t kSetApprovalCode = 2523;
    static constexpr int32_t kRequestApprovalCode = 2524;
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
    // Ends every request with 606 and waits until each authorisation inside
    // has left, since those still hold this client's locks when woken.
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

    // The service's account operations, one exchange each: the result, and
    // the answer's text or a copy of its bytes (C allocator) whatever the
    // result. Type names come from GetAccountTypeName.
    int32_t GetMyUser(TolmarRequest* handle, const std::string& accessToken, uint8_t** data, int32_t* length);
    // The back end checks a password only through a GET, so it travels in
    // the query.
    int32_t Authenticate(TolmarRequest* handle, const std::string& userName, const std::string& password,
                         int32_t credentialType);
    int32_t SetDeviceInfo(TolmarRequest* handle, const std::string& accessToken, const std::string& model,
                          const std::string& carrier, const std::string& country, const std::string& language);
    int32_t CreateAccount(TolmarRequest* handle, const std::string& userName, const std::string& password,
                          int32_t credentialType, const std::string& contactAddress, const std::string& language);
    // Request code 2513 instead of 2512 when only the contact address changes.
    int32_t ChangeCredential(TolmarRequest* handle, const std::string& userName, const std::string& accessToken,
                             int32_t accountType, const std::string& password, const std::string& contactAddress);
    int32_t ResetPassword(TolmarRequest* handle, const std::string& userName, int32_t accountType);
    int32_t LinkCredential(TolmarRequest* handle, const std::string& password, const std::string& accessToken,
                           const std::string& userName, int32_t credentialType, const std::string& ifExists);
    // The credential text goes into the path as it is.
    int32_t UnlinkCredential(TolmarRequest* handle, const std::string& accessToken, const std::string& userName,
                             int32_t credentialType);
    int32_t SetPermissions(TolmarRequest* handle, const std::string& accessToken, const std::string& scope,
                           const std::string& userName, int32_t credentialType);
    int32_t EncryptToken(TolmarRequest* handle, const std::string& accessToken, const std::string& nonce,
                         uint8_t** data, int32_t* length);
    int32_t CreateAlias(TolmarRequest* handle, const std::string& accessToken, std::string& text);
    int32_t GetAlias(TolmarRequest* handle, const std::string& accessToken, const std::string& alias,
                     std::string& text);
    int32_t SetApproval(TolmarRequest* handle, const std::string& accessToken, const std::string& approvalType);
    int32_t RequestApproval(TolmarRequest* handle, const std::string& accessToken, const std::string& recipient,
                            const std::string& approvalType);

    // The type's cached token, or kNoToken.
    std::string GetAccessToken(int32_t accountType);
    // 0 and the token, or 404 leaving the text alone.
    int32_t CopyAccessToken(int32_t accountType, std::string& token);
    void RemoveAccessToken(int32_t accountType);
    void ExpireScopes();
    // Tests and the facade: a copy of the type's entry; false without one.
    bool GetTokenEntry(int32_t accountType, TokenEntry& entry);
    // Tools and benchmarks: puts an entry (a saved copy, say) in the cache.
    void StoreTokenEntry(const TokenEntry& entry);

    // The scope text split at spaces, empty pieces dropped, in order.
    static std::vector<std::string> SplitScopes(const std::string& scope);

private:
    // The "/authorize" parameters up to and including the device id and the
    // optional for-user pair.
    std::string AuthorizeParameters(const std::string& password, const std::string& deviceId,
                                    const std::string& userName, int32_t accountType, const std::string& scope,
                                    const std::string& forUserName, int32_t forCredentialType);
    ServiceRequest* MakeRequest(TolmarRequest* handle, int32_t method, int32_t code, const std::string& path);
    // "/<type name>:<user name>" with both parts encoded.
    static std::string CredentialPath(const char* prefix, int32_t accountType, const std::string& userName);
    void ExpireScopesLocked();

    std::map<int32_t, TokenEntry> mTokens;
    // Guards mTokens.
    zkwebtools::Mutex mCacheLock;
    // Keeps authorisations one at a time across their exchange.
    zkwebtools::Mutex mAuthorizeLock;
};

}  // namespace tolmar
