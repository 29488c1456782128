#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

#include "tolmar/BaseServiceManager.h"
#include "tolmar/ClientRecord.h"
#include "tolmar/DeviceInfo.h"
#include "tolmar/RequestCallback.h"
#include "tolmar/ServiceFacade.h"
#include "tolmar/Tolmar_Oberl.h"
#include "zkwebtools/Mutex.h"
#include "zkwebtools/Thread.h"

namespace tolmar {

class BaseServiceManager;
class Lurrow;
class Vandor;
class ThreadManager;
class TolmarRequest;
struct MessageOptions;

// The name of an account type in credential texts and request parameters
// ("anonymous" for 16); empty outside 0 to 19.
std::string GetAccountTypeName(int32_t accountType);

// A login the client can use: its account type and the name and password.
struct Credential {
    int32_t accountType = 0;
    std::string userName;
    std::string password;
};

// The single object of the online-services client: its identity, the
// anonymous account, the located locator, the per-service locks and the
// update thread. Every service operation starts from GetInstance and the
// initialised flag.
class Tolmar {
public:
    static constexpr int kServiceCount = 15;
    static constexpr int32_t kAnonymousAccount = 16;
    // Account types run from 0 to one below this.
    static constexpr int32_t kAccountTypeCount = 20;
    // The fixed port of the bootstrap configuration endpoint.
    static constexpr int32_t kBootstrapPort = 20001;
    // The request code of queued initialisation.
    static constexpr int32_t kInitializeCode = 501;
    static constexpr int32_t kLocatorSlot = 11;
    static constexpr int32_t kServiceUrlCode = 3002;
    static constexpr int32_t kServiceUrlForAccountCode = 3003;

    // Results of the core.
    static constexpr int32_t kResultThreadNotMade = -14;
    static constexpr int32_t kResultNoCredential = -19;
    static constexpr int32_t kResultNotInitialized = -21;
    static constexpr int32_t kResultMissingParameter = -22;
    static constexpr int32_t kResultInitializing = -23;
    // A transfer whose answer carried no HTTP status.
    static constexpr int32_t kResultNoStatus = -220;

    // Created on first use; the first call comes from the application's
    // thread before any client thread exists.
    static Tolmar* GetInstance();
    static bool IsInitialized();
    // Account types run from 0 to 19; the names table has nothing for others.
    static bool IsAccountType(int32_t accountType) { return accountType >= 0 && accountType < kAccountTypeCount; }

    // Locates the locator through the bootstrap endpoint and makes the
    // anonymous account from the machine's identity. The asynchronous form
    // queues the work (request code 501) and answers 0 at once; the callback
    // then gets the synchronous form's result.
    int32_t Initialize(const char* clientId, bool async, RequestCallback callback, void* userData);
    // One pass of the update thread.
    void Update();
    // Ends the client unless a user keeps it: false without a core or while
    // the user count is 1 or more.
    static bool Shutdown();
    virtual bool CanShutdown();

    // Makes the process's identity on first use and copies it into the core.
    static void RefreshClientRecord(Tolmar* core);
    // Ends every service's outstanding work and lets each client finish what
    // that aborted; nothing without a core.
    static void ShutdownServices();
    // The same, under the name the services' own cancel-alls go by.
    static void CancelAllRequests() { ShutdownServices(); }
    static void UpdateThread(void* core, void* unused);

    // The slot's facade lock; slots without a facade of their own (and any
    // other number) share one.
    zkwebtools::Mutex* GetServiceMutex(int32_t slot);
    void GetClientRecord(ClientRecord& record);
    DeviceInfo GetDeviceInformation();
    // -21 when not initialised; 0 for the anonymous type or a stored one; else -19.
    int32_t CheckAccountType(int32_t accountType);
    // Forms: 0 user name, 1 password, 2 type name ":" user name, 3 type name;
    // any other form gives "ERROR".
    int32_t GetCredentialString(int32_t accountType, int32_t form, std::string& out);
    // The locator's own address from the bootstrap answer, and that whole
    // answer; empty without a locator.
    std::string GetLocatorAddress();
    Json::Value GetBootstrapAnswer();

    // A service's address from the locator: at once, or queued on the
    // locator's queue (code 3002; the callback then hears the service's
    // locate code). -21 when not initialised.
    int32_t GetServiceUrl(void* userData, RequestCallback callback, const char* serviceName, std::string* address,
                          bool async);
    // The same for an account: the locator also hears its credential.
    int32_t GetServiceUrlForAccount(int32_t accountType, const char* serviceName, std::string* address);
    // The server's time in seconds since 1970 (-1 when the request failed):
    // at once, or queued (code 3001).
    int32_t GetServerTimestamp(int32_t* time, bool async, RequestCallback callback, void* userData);
    // Ends the locator queue's waiting entries and the locator's requests
    // with 606; the running worker goes on. -21 when neither initialised
    // nor initialising.
    int32_t CancelServiceUrlRequests();
    // The steps every service operation shares, parameterised by the
    // service. The function form: -21, -22 for an empty required text, the
    // account-type check (-21, -19), queuing when asked (0), the start step,
    // the token, then `send`. The request form: -21, the declared parameters
    // (-22), queuing when asked, the create-client step, the request-token
    // step, then `send`; its result is stored in the request.
    int32_t RunFunctionForm(const ServiceFacade& service, const FunctionCall& call, const ServiceSend& send);
    int32_t RunRequestForm(const ServiceFacade& service, TolmarRequest& request, int32_t requestCode,
                           std::initializer_list<RequestParameter> parameters, bool needsToken,
                           const ServiceSend& send);
    // The same with parameters kept in a table.
    int32_t RunRequestForm(const ServiceFacade& service, TolmarRequest& request, int32_t requestCode,
                           const std::vector<RequestParameter>& parameters, bool needsToken, const ServiceSend& send);
    // The service's REST client, made on first use with the address the
    // locator gives: -21, 0, or -1 when it could not be located or made.
    int32_t CreateServiceClient(const ServiceFacade& service);
    // The create-client step, then a synchronous login with the service's
    // scope for the account type.
    int32_t StartService(const ServiceFacade& service, int32_t accountType);
    // Its request form: -21 (also the request's result) before
    // initialisation, else the create-client step, then the request form of
    // the login on a copy of the request.
    int32_t StartService(const ServiceFacade& service, TolmarRequest& request);
    // The request form's token: "accountType" (an integer, else -22) logged
    // in with the service's scope through the request form of the login on
    // the request, then the cached token as AuthCopyAccessToken gives it.
    int32_t GetServiceRequestToken(const ServiceFacade& service, TolmarRequest& request, std::string& token);
    // The services' public token step: as GetServiceRequestToken, with -21
    // also made the request's result before initialisation.
    int32_t GetCallerRequestToken(const ServiceFacade& service, TolmarRequest& request, std::string& token);
    // Shutdown's step for one service: without a client, the locator's
    // pending locate of the service; else the service's queued work and the
    // client's requests, all ending with 606. -21 when not initialised.
    int32_t CancelServiceRequests(const ServiceFacade& service);

    // The auth service, slot 10. Its client is made on first use; token
    // reads and copies take the auth facade lock, the exchanges run without it.
    static constexpr int32_t kAuthSlot = 10;
    static constexpr int32_t kAuthLoginCode = 2502;
    static constexpr int32_t kAuthLocateCode = 3006;
    static constexpr int32_t kResultServiceNotStarted = -1;
    static constexpr int32_t kResultBadAnswer = -12;
    static constexpr int32_t kResultNoAuthClient = -303;
    static constexpr int32_t kResultNoCredentials = -233;
    static constexpr int32_t kResultNoUserRecord = -234;
    static constexpr int32_t kResultCredentialConflict = -235;
    // Entries of the auth service's lists describe accounts.
    static constexpr int32_t kAccountEntryKind = 8;
    static const ServiceFacade kAuthFacade;
    // -21 when not initialised; 0 when the client exists or was made; -1
    // when "auth" could not be located.
    int32_t AuthCreateClient();
    // Makes sure the type's cached token covers the space-separated scopes:
    // -21, -22 for a type outside 0 to 19, -19 for a type neither anonymous
    // nor logged in (before anything is queued), -1 without the service,
    // else the authorisation's result. The asynchronous form queues code 2502.
    int32_t AuthLoginWithScope(const char* scope, int32_t accountType, bool async, RequestCallback callback,
                               void* userData);
    int32_t Login(const char* scope, int32_t accountType, bool async, RequestCallback callback, void* userData)
    {
        return AuthLoginWithScope(scope, accountType, async, callback, userData);
    }
    // "accountType", "scope", optional "for_username" and
    // "for_credential_type" (16 when absent).
    int32_t AuthLoginWithScope(TolmarRequest& request);
    // The request-token step of the auth service's own request forms.
    int32_t GetAuthRequestToken(TolmarRequest& request, const char* scope, std::string& token);
    // The type's cached token; "Tolmar not Initialized" before
    // initialisation, "Token NOT Available" without a client or a token.
    void GetAccessToken(std::string& token, int32_t accountType);
    // 0 and the token; -303 without the auth client, 404 without a token.
    int32_t AuthCopyAccessToken(int32_t accountType, std::string& token);
    bool IsLoggedIn(int32_t accountType);
    // Forgets the type's credential and its cached token.
    void AuthLogout(int32_t accountType);
    // Shutdown's step for auth: ends the auth queue's entries and the
    // client's requests with 606, or without a client the locator's
    // pending locate of "auth". -21 when not initialised.
    int32_t AuthCancelAllRequests();

    // The account operations of the auth service. Account types outside 0
    // to 19 are refused with -22 before anything is sent. The function forms
    // run on the caller's thread; the request forms queue themselves when
    // asked and store their result in the request.
    // Checks the password with the service and remembers the credential.
    // The function form logs the type out first, so a failed login leaves
    // it logged out; the request form keeps the older credential then.
    int32_t AuthLogin(const char* password, const char* username, int32_t accountType);
    int32_t AuthLogin(TolmarRequest& request);
    // A token for the type's credential and the scope as it is, not cached.
    int32_t AuthRetrieveAccessToken(int32_t accountType, const char* scope, std::string& token);
    int32_t AuthRetrieveAccessToken(TolmarRequest& request);
    int32_t AuthRetrieveAccessTokenForCredentials(const char* username, const char* password, int32_t accountType,
                                                  const char* scope, std::string& token);
    // One entry: the credential texts of the distinct users among the
    // logged-in accounts, each with its account type.
    int32_t AuthListAccounts(std::vector<ServiceResponse>& accounts);
    // Entries naming each credential type that both accounts hold (-235).
    int32_t AuthFindCredentialConflicts(int32_t accountType1, int32_t accountType2, const char* username2,
                                        const char* password2, std::vector<ServiceResponse>& conflicts);
    int32_t AuthGetUserInfo(std::vector<ServiceResponse>& records, int32_t accountType, const char* username,
                            const char* password);
    int32_t AuthAuthenticate(const char* username, const char* password, int32_t credentialType);
    int32_t AuthAuthenticate(TolmarRequest& request);
    int32_t AuthSetDeviceInfo(int32_t accountType, const char* model, const char* carrier, const char* country,
                              const char* language);
    int32_t AuthSetDeviceInfo(TolmarRequest& request);
    int32_t AuthCreateAccount(const char* username, int32_t credentialType, const char* password,
                              const char* contactAddress, const char* language);
    int32_t AuthCreateAccount(TolmarRequest& request);
    int32_t AuthChangePassword(int32_t accountType, const char* newPassword);
    int32_t AuthChangePassword(TolmarRequest& request);
    int32_t AuthChangeContactAddress(int32_t accountType, const char* newContactAddress);
    int32_t AuthChangeContactAddress(TolmarRequest& request);
    int32_t AuthResetPassword(const char* username, int32_t accountType);
    int32_t AuthResetPassword(TolmarRequest& request);
    int32_t AuthLinkCredential(int32_t accountType, const char* username, const char* password, int32_t credentialType,
                               const char* ifExists);
    int32_t AuthLinkCredential(TolmarRequest& request);
    int32_t AuthUnlinkCredential(int32_t accountType, int32_t credentialType, const char* credentialUsername);
    int32_t AuthUnlinkCredential(TolmarRequest& request);
    int32_t AuthSetPermissions(int32_t accountType, const char* username, int32_t credentialType, const char* scope);
    int32_t AuthSetPermissions(TolmarRequest& request);
    // The bytes (C allocator; the caller frees them) whatever the result.
    int32_t AuthEncryptToken(const char* token, const char* nonce, uint8_t** data, int32_t* length);
    int32_t AuthEncryptToken(TolmarRequest& request);
    // A new token from a refresh token, written to `text` whatever the
    // result; the grant type sent is "refresh_token" whatever is asked and
    // the cache is left alone. The asynchronous form queues code 2520.
    int32_t RefreshAccessToken(std::string* text, const char* grantType, const char* refreshToken, const char* scope,
                               bool async, RequestCallback callback, void* userData);
    int32_t RefreshAccessToken(TolmarRequest& request);
    int32_t AuthCreateAlias(int32_t accountType, std::string& text);
    int32_t AuthCreateAlias(TolmarRequest& request);
    int32_t AuthGetAlias(int32_t accountType, const char* alias, std::string& text);
    int32_t AuthGetAlias(TolmarRequest& request);
    int32_t AuthSetApproval(TolmarRequest& request);
    int32_t AuthRequestApproval(TolmarRequest& request);
    // Tests and the login operations: the type's stored credential.
    void SetCredential(const Credential& credential);

    // The storage service, slot 1: data under keys, the account's profile,
    // other accounts' profiles and matchers. Function forms check -21, then
    // -22 (an empty required text, a visibility outside 0 to 3, a type
    // outside 0 to 19), then -19; the six with an asynchronous flag queue a
    // typed request and answer 0. Request forms also need "accountType" and
    // refuse empty keys, owners ("credential") and matcher names with -22
    // before anything is sent. Owners of the data forms: "me" for an empty
    // or "me" user name, else the type name of `forCredentials`, ":" and
    // the name. Reads hand bodies back as heap blocks (C allocator; the
    // caller frees them) and lists appended to the caller's.
    static constexpr int32_t kStorageSlot = 1;
    static constexpr int32_t kStorageLocateCode = 3007;
    static constexpr int32_t kProfileEntryKind = 20;
    static constexpr int32_t kVisibilityEntryKind = 21;
    static const ServiceFacade kStorageFacade;
    int32_t StorageCreateClient();
    int32_t StartStorageService(int32_t accountType, const char* scope);
    // The request form's login: "accountType" and "scope" of the request.
    int32_t StartStorageService(TolmarRequest& request);
    int32_t GetStorageRequestToken(TolmarRequest& request, const char* scope, std::string& token);
    // Without a client, the pending location of "storage" (3007); else the
    // storage queue's entries and the client's requests end with 606.
    int32_t StorageCancelAllRequests();

    int32_t StorageSetData(const char* key, const char* data, int32_t accountType, int32_t forCredentials,
                           const char* forUsername, int32_t visibility, bool async, RequestCallback callback,
                           void* userData);
    int32_t StorageSetData(TolmarRequest& request);
    // The request form reads "credential"'s data and hands the body back as
    // the text response whatever the status.
    int32_t StorageGetData(TolmarRequest& request);
    // The data of the token's own account; no login.
    int32_t StorageGetDataWithToken(const char* key, const char* vandorToken, uint8_t** outData, int32_t* outSize,
                                    bool async, RequestCallback callback, void* userData);
    int32_t StorageGetData(const char* key, uint8_t** outData, int32_t* outSize, int32_t accountType,
                           int32_t forCredentials, const char* forUsername, bool async, RequestCallback callback,
                           void* userData);
    // Always the caller's own data.
    int32_t StorageDeleteData(const char* key, int32_t accountType, bool async, RequestCallback callback,
                              void* userData);
    int32_t StorageDeleteData(TolmarRequest& request);
    int32_t StorageSetDataWithETag(const char* key, const char* eTag, const char* data, int32_t accountType,
                                   int32_t forCredentials, const char* forUsername, int32_t visibility);
    int32_t StorageSetDataWithETag(TolmarRequest& request);
    // 304 passes through; the data pointer is set only for a non-empty body.
    int32_t StorageGetDataWithETag(const char* key, const char* eTag, uint8_t** outData, int32_t* outSize,
                                   int32_t accountType, int32_t forCredentials, const char* forUsername);
    int32_t StorageGetDataWithETag(TolmarRequest& request);
    // Visibility 0 logs in with "storage storage_restricted", the others
    // with "storage"; the profile goes out as tab-indented JSON text.
    int32_t StorageSetProfile(int32_t accountType, const Json::Value& profile, int32_t visibility,
                              const char* forCredential, const char* selector, const char* operation, bool async,
                              RequestCallback callback, void* userData);
    int32_t StorageSetProfile(TolmarRequest& request);
    // The function form appends the whole body as one entry (kind 20); the
    // request form splits an array into one entry per element.
    int32_t StorageGetProfile(int32_t accountType, std::vector<ServiceResponse>& outList, const char* forCredential,
                              const char* includeFields, const char* selector, bool async, RequestCallback callback,
                              void* userData);
    int32_t StorageGetProfile(TolmarRequest& request);
    int32_t StorageDeleteProfile(int32_t accountType);
    int32_t StorageDeleteProfile(TolmarRequest& request);
    // Matchers are made, listed and deleted with "storage_admin".
    int32_t StorageCreateMatcher(int32_t accountType, const char* matcherName, const char* condition);
    int32_t StorageCreateMatcher(TolmarRequest& request);
    // The function form returns the exchange's result even when the body is
    // not JSON (nothing is appended then).
    int32_t StorageGetMatches(int32_t accountType, std::vector<ServiceResponse>& outList, const char* matcherName,
                              const char* includeFields, uint32_t limit,
                              const std::map<std::string, std::string>& additionalFields);
    int32_t StorageGetMatches(TolmarRequest& request);
    int32_t StorageDeleteMatcher(int32_t accountType, const char* matcherName);
    int32_t StorageDeleteMatcher(TolmarRequest& request);
    int32_t StorageGetMatchers(int32_t accountType, std::vector<ServiceResponse>& outList);
    int32_t StorageGetMatchers(TolmarRequest& request);
    int32_t StorageSetProfileVisibility(int32_t accountType, const Json::Value& visibility);
    int32_t StorageSetProfileVisibility(TolmarRequest& request);
    int32_t StorageGetProfileVisibility(int32_t accountType, std::vector<ServiceResponse>& outList);
    int32_t StorageGetProfileVisibility(TolmarRequest& request);
    int32_t StorageGetProfiles(int32_t accountType, std::vector<ServiceResponse>& outList, const char* credentials,
                               const char* includeFields);
    int32_t StorageGetProfiles(TolmarRequest& request);

    // The asset service, slot 6: assets read whole or as a byte range (only
    // when changed, with an e-tag), their metadata, address and e-tag,
    // uploads and coupons. Reads log in to nothing and send no token; the
    // upload and the coupon creation log in with "asset_upload". Empty asset
    // names and coupon codes give -22 in both forms before anything is sent,
    // since the shortened path would address another resource. Function
    // forms are synchronous; the upload and the coupon creation also check
    // the account type (-22 outside 0 to 19, -19 neither anonymous nor
    // logged in). Bodies come back as heap blocks (C allocator; the caller
    // frees them), null and 0 for an empty one.
    static constexpr int32_t kAssetSlot = 6;
    static constexpr int32_t kAssetLocateCode = 3012;
    static constexpr int32_t kAssetEntryKind = 24;
    static const ServiceFacade kAssetFacade;
    int32_t AssetCreateClient();
    int32_t StartAssetService(int32_t accountType, const char* scope);
    int32_t StartAssetService(TolmarRequest& request);
    int32_t GetAssetRequestToken(TolmarRequest& request, const char* scope, std::string& token);
    // Without a client, the pending location of "asset" (3012); else the
    // asset queue's entries and the client's requests end with 606.
    int32_t AssetCancelAllRequests();
    // -1 for an absent bound; the request form reads "from_offset" and
    // "to_offset" (integers, -1 when absent).
    int32_t AssetGet(const char* assetName, uint8_t** outData, int32_t* outSize, int32_t fromOffset, int32_t toOffset);
    int32_t AssetGet(TolmarRequest& request);
    // Request form only: "asset_name", "Etag", optional "fromOffset" and
    // "toOffset"; 304 passes through with an empty bytes response.
    int32_t AssetGetIfNoneMatch(TolmarRequest& request);
    // The function form sends dataSize bytes as they are (bytes of value 0
    // included) and the flags unchanged; the request form's "override"
    // defaults to false and "only_this_client" to true.
    int32_t AssetUpload(int32_t accountType, const char* assetName, const uint8_t* data, int32_t dataSize,
                        bool override, bool onlyThisClient);
    int32_t AssetUpload(TolmarRequest& request);
    // Entries of kind 24; the function forms append them and answer the
    // exchange's result even when the body is not JSON, the request forms
    // answer -12 then.
    int32_t AssetGetHash(const char* assetName, std::vector<ServiceResponse>& outList);
    int32_t AssetGetHash(TolmarRequest& request);
    int32_t AssetGetSize(const char* assetName, std::vector<ServiceResponse>& outList);
    int32_t AssetGetSize(TolmarRequest& request);
    // The answer's body as text, whatever the result. The function form
    // passes couponUses unchanged (0 sends none); the request form's "uses"
    // defaults to 1.
    int32_t AssetCreateCoupons(int32_t accountType, const char* data, std::string& outResponse, uint32_t couponLength,
                               uint32_t numberOfCoupons, uint32_t couponUses);
    int32_t AssetCreateCoupons(TolmarRequest& request);
    int32_t AssetGetCoupon(const char* couponCode, uint8_t** outData, int32_t* outSize);
    int32_t AssetGetCoupon(TolmarRequest& request);
    // The body as text, whatever the result.
    int32_t AssetGetUrl(const char* assetName, std::string& outUrl);
    int32_t AssetGetUrl(TolmarRequest& request);
    // The answer's e-tag, whatever the result; a redirect (302) is not
    // followed and counts as 0.
    int32_t AssetGetETag(const char* assetName, std::string& outETag);
    int32_t AssetGetETag(TolmarRequest& request);

    // The leaderboard service, slot 4: boards read in ascending or
    // descending order from an offset, around the player, around a named
    // entry and among friends; scores posted for the player or a named
    // entry; boards cleared. Each operation logs in with its scope first;
    // the friends read ("leaderboard_ro", then "social") and the score for
    // an entry ("leaderboard_override", then "leaderboard") log in twice and
    // send the token of the second. Empty board and entry names give -22 in
    // both forms before anything is sent. Function forms are synchronous and
    // check the account type (-22 outside 0 to 19, -19 neither anonymous nor
    // logged in); request forms also need "accountType". Reads give entries
    // of kind 4 (-12 for a body that is not JSON).
    static constexpr int32_t kLeaderboardSlot = 4;
    static constexpr int32_t kLeaderboardLocateCode = 3010;
    static constexpr int32_t kLeaderboardEntryKind = 4;
    static const ServiceFacade kLeaderboardFacade;
    int32_t LeaderboardCreateClient();
    int32_t StartLeaderboardService(int32_t accountType, const char* scope);
    int32_t StartLeaderboardService(TolmarRequest& request);
    int32_t GetLeaderboardRequestToken(TolmarRequest& request, const char* scope, std::string& token);
    // Without a client, the pending location of "leaderboard" (3010); else
    // the leaderboard queue's entries and the client's requests end with 606.
    int32_t LeaderboardCancelAllRequests();
    // The request form's "offset" defaults to 0.
    int32_t LeaderboardGet(int32_t accountType, std::vector<ServiceResponse>& outList, const char* leaderboardName,
                           bool isAscendent, int32_t offset, int32_t limit);
    int32_t LeaderboardGet(TolmarRequest& request);
    int32_t LeaderboardGetAroundEntry(int32_t accountType, std::vector<ServiceResponse>& outList,
                                      const char* leaderboardName, const char* entryName, bool isAscendent,
                                      int32_t limit);
    int32_t LeaderboardGetAroundEntry(TolmarRequest& request);
    int32_t LeaderboardGetAroundMe(int32_t accountType, std::vector<ServiceResponse>& outList,
                                   const char* leaderboardName, bool isAscendent, int32_t limit);
    int32_t LeaderboardGetAroundMe(TolmarRequest& request);
    // Always the descending board.
    int32_t LeaderboardClear(int32_t accountType, const char* leaderboardName);
    int32_t LeaderboardClear(TolmarRequest& request);
    int32_t LeaderboardGetFriends(int32_t accountType, std::vector<ServiceResponse>& outList,
                                  const char* leaderboardName, bool isAscendent, int32_t limit, int32_t offset);
    int32_t LeaderboardGetFriends(TolmarRequest& request);
    // The request forms take the request's additional fields.
    int32_t LeaderboardPostScoreForEntry(int32_t accountType, const char* leaderboardName, const char* credential,
                                         const char* entryName, const char* displayName, int32_t score,
                                         bool isAscendent, const char* replaceScoreIf, const char* expirationDate,
                                         const char* expirationDuration,
                                         const std::map<std::string, std::string>& additionalFields);
    int32_t LeaderboardPostScoreForEntry(TolmarRequest& request);
    int32_t LeaderboardPostScore(int32_t accountType, const char* leaderboardName, const char* displayName,
                                 int32_t score, bool isAscendent, const char* replaceScoreIf,
                                 const char* expirationDate, const char* expirationDuration,
                                 const std::map<std::string, std::string>& additionalFields);
    int32_t LeaderboardPostScore(TolmarRequest& request);
    // The social service, slot 5: connections and their requests, the
    // account, groups and their members, events, walls, the feed and
    // trophies. Each operation is a row of GetSocialOperations
    // (SocialOperation.h). Function forms check -21, then -22 (an empty
    // identifier that a path needs, an enumeration outside its list, an
    // account type outside 0 to 19), then -19; they are never queued.
    // Request forms refuse the same, and a missing or mistyped parameter,
    // with -22 before anything is queued or sent. List results are
    // appended to the caller's list (function forms) or become the
    // request's response list, empty after a failure (request forms).
    // Text arguments may be null (empty); extra fields may be absent.
    static constexpr int32_t kSocialSlot = 5;
    static constexpr int32_t kSocialLocateCode = 3011;
    static constexpr int32_t kConnectionEntryKind = 5;
    // Import results and group members (and the function form's account).
    static constexpr int32_t kMemberEntryKind = 6;
    static constexpr int32_t kConnectionRequestEntryKind = 10;
    static constexpr int32_t kEventEntryKind = 11;
    static constexpr int32_t kGroupEntryKind = 12;
    static constexpr int32_t kActivityEntryKind = 13;
    static constexpr int32_t kTrophyEntryKind = 14;
    static constexpr int32_t kSocialAccountEntryKind = 25;
    static const ServiceFacade kSocialFacade;
    using SocialFields = std::map<std::string, std::string>;
    int32_t SocialCreateClient();
    int32_t StartSocialService(int32_t accountType, const char* scope);
    // The request form's login: "accountType" and "scope" of the request.
    int32_t StartSocialService(TolmarRequest& request);
    int32_t GetSocialRequestToken(TolmarRequest& request, const char* scope, std::string& token);
    // Without a client, the pending location of "social" (3011); else the
    // social queue's entries and the client's requests end with 606.
    int32_t SocialCancelAllRequests();

    int32_t SocialAddConnection(int32_t accountType, int32_t connectionType, int32_t targetAccountType,
                                const char* targetUsername, const char* requesterCredential);
    int32_t SocialAddConnection(TolmarRequest& request);
    int32_t SocialRemoveConnection(int32_t accountType, int32_t targetAccountType, const char* targetUsername,
                                   int32_t connectionType);
    int32_t SocialRemoveConnection(TolmarRequest& request);
    int32_t SocialCheckConnection(int32_t accountType, int32_t targetAccountType, const char* targetUsername,
                                  int32_t connectionType);
    int32_t SocialCheckConnection(TolmarRequest& request);
    int32_t SocialImportConnections(int32_t accountType, std::vector<ServiceResponse>& outList, int32_t fromAccountType,
                                    const char* fromUsername, const char* secret, int32_t connectionType);
    int32_t SocialImportConnections(TolmarRequest& request);
    int32_t SocialImportAccount(int32_t accountType, std::vector<ServiceResponse>& outList, int32_t fromAccountType,
                                const char* fromUsername, const char* secret, const char* importType);
    int32_t SocialImportAccount(TolmarRequest& request);
    int32_t SocialGetConnections(int32_t accountType, std::vector<ServiceResponse>& outList, int32_t connectionType,
                                 const char* game, uint32_t limit, uint32_t offset, bool online,
                                 uint32_t secondsSinceLastLogin);
    int32_t SocialGetConnections(TolmarRequest& request);
    // Request type 1 asks for every type; an absent "request_type" means 1.
    int32_t SocialGetRequests(int32_t accountType, std::vector<ServiceResponse>& outList, int32_t requestType,
                              uint32_t limit, uint32_t offset, const char* status);
    int32_t SocialGetRequests(TolmarRequest& request);
    int32_t SocialGetSentRequests(int32_t accountType, std::vector<ServiceResponse>& outList, int32_t requestType,
                                  uint32_t limit, uint32_t offset);
    int32_t SocialGetSentRequests(TolmarRequest& request);
    int32_t SocialCancelSentRequest(int32_t accountType, const char* requestId);
    int32_t SocialCancelSentRequest(TolmarRequest& request);
    int32_t SocialAcceptRequest(int32_t accountType, const char* requestId);
    int32_t SocialAcceptRequest(TolmarRequest& request);
    int32_t SocialRejectRequest(int32_t accountType, const char* requestId);
    int32_t SocialRejectRequest(TolmarRequest& request);
    int32_t SocialIgnoreRequest(int32_t accountType, const char* requestId);
    int32_t SocialIgnoreRequest(TolmarRequest& request);
    // The display name goes out as "&name=".
    int32_t SocialUpdateAccount(int32_t accountType, const char* displayName, const char* language,
                                const char* country);
    int32_t SocialUpdateAccount(TolmarRequest& request);
    // The function form appends one entry (kind 6), the request form one
    // per element (kind 25).
    int32_t SocialGetAccount(int32_t accountType, std::vector<ServiceResponse>& outList, int32_t targetAccountType,
                             const char* targetUsername);
    int32_t SocialGetAccount(TolmarRequest& request);
    int32_t SocialSetStatusLine(int32_t accountType, const char* statusLine);
    int32_t SocialSetStatusLine(TolmarRequest& request);

    // Groups log in with "social_group" to be made or changed; an absent
    // "membership" sends "open". An update needs its group id.
    int32_t SocialCreateGroup(int32_t accountType, std::vector<ServiceResponse>& outList, const char* name,
                              const char* category, const char* description, uint32_t memberLimit, const char* groupId,
                              int32_t membership, const SocialFields* additionalFields = nullptr);
    int32_t SocialCreateGroup(TolmarRequest& request);
    int32_t SocialUpdateGroup(int32_t accountType, std::vector<ServiceResponse>& outList, const char* name,
                              const char* category, const char* description, uint32_t memberLimit, const char* groupId,
                              int32_t membership, const SocialFields* additionalFields = nullptr);
    int32_t SocialUpdateGroup(TolmarRequest& request);
    int32_t SocialDeleteGroup(int32_t accountType, const char* groupId);
    int32_t SocialDeleteGroup(TolmarRequest& request);
    int32_t SocialGetGroup(int32_t accountType, std::vector<ServiceResponse>& outList, const char* groupId);
    int32_t SocialGetGroup(TolmarRequest& request);
    int32_t SocialSearchGroups(int32_t accountType, std::vector<ServiceResponse>& outList, const char* category,
                               const char* keywords, uint32_t limit, uint32_t offset);
    int32_t SocialSearchGroups(TolmarRequest& request);
    int32_t SocialGetGroupMember(int32_t accountType, std::vector<ServiceResponse>& outList, const char* groupId,
                                 int32_t targetAccountType, const char* targetUsername);
    int32_t SocialGetGroupMember(TolmarRequest& request);
    // Function forms only: another account, or the caller's own ("me").
    int32_t SocialAddGroupMember(int32_t accountType, const char* groupId, int32_t targetAccountType,
                                 const char* targetUsername);
    int32_t SocialAddGroupMember(int32_t accountType, const char* groupId);
    int32_t SocialRemoveGroupMember(int32_t accountType, const char* groupId, int32_t targetAccountType,
                                    const char* targetUsername);
    int32_t SocialRemoveGroupMember(int32_t accountType, const char* groupId);
    int32_t SocialUpdateGroupMember(int32_t accountType, const char* groupId, int32_t targetAccountType,
                                    const char* targetUsername, const SocialFields* additionalFields = nullptr);
    int32_t SocialUpdateGroupMember(TolmarRequest& request);
    int32_t SocialGetGroupMembers(int32_t accountType, std::vector<ServiceResponse>& outList, const char* groupId,
                                  uint32_t limit, uint32_t offset);
    int32_t SocialGetGroupMembers(TolmarRequest& request);

    // Events: made with "social_event"; the request form of an update logs
    // in with it too, the function form with "social".
    int32_t SocialCreateEvent(int32_t accountType, std::vector<ServiceResponse>& outList, const char* name,
                              const char* description, const char* category, const char* startDate, const char* endDate,
                              const char* groupId, const SocialFields* additionalFields = nullptr);
    int32_t SocialCreateEvent(TolmarRequest& request);
    int32_t SocialUpdateEvent(int32_t accountType, std::vector<ServiceResponse>& outList, const char* eventId,
                              const char* name, const char* description, const char* category, const char* startDate,
                              const char* endDate, const char* groupId, const SocialFields* additionalFields = nullptr);
    int32_t SocialUpdateEvent(TolmarRequest& request);
    int32_t SocialDeleteEvent(int32_t accountType, const char* eventId);
    int32_t SocialDeleteEvent(TolmarRequest& request);
    int32_t SocialGetEvent(int32_t accountType, std::vector<ServiceResponse>& outList, const char* eventId);
    int32_t SocialGetEvent(TolmarRequest& request);
    int32_t SocialSearchEvents(int32_t accountType, std::vector<ServiceResponse>& outList, const char* category,
                               const char* status, const char* keywords, uint32_t limit, uint32_t offset);
    int32_t SocialSearchEvents(TolmarRequest& request);
    // The event type goes out as "&type=".
    int32_t SocialSetEventTournament(int32_t accountType, std::vector<ServiceResponse>& outList, const char* eventId,
                                     const char* eventType, const char* leaderboard);
    int32_t SocialSetEventTournament(TolmarRequest& request);
    int32_t SocialAddEventAwards(int32_t accountType, const char* eventId, uint32_t startRank, uint32_t endRank,
                                 const char* gifts);
    int32_t SocialAddEventAwards(TolmarRequest& request);
    int32_t SocialDeleteEventAwards(int32_t accountType, const char* eventId, uint32_t startRank);
    int32_t SocialDeleteEventAwards(TolmarRequest& request);

    // Walls (object types 0 accounts, 1 groups, 2 events, 3 game objects),
    // the feed and trophies.
    int32_t SocialPostToWall(int32_t accountType, int32_t objectType, const char* objectId, const char* text,
                             const char* language);
    int32_t SocialPostToWall(TolmarRequest& request);
    int32_t SocialGetWall(int32_t accountType, std::vector<ServiceResponse>& outList, int32_t objectType,
                          const char* objectId, const char* sortType, const char* language);
    int32_t SocialGetWall(TolmarRequest& request);
    // The caller's own feed for an empty user name or "me"; a connection type
    // of 0 sends none.
    int32_t SocialGetFeed(int32_t accountType, std::vector<ServiceResponse>& outList, int32_t targetAccountType,
                          const char* targetUsername, const char* sortType, const char* language,
                          int32_t connectionType);
    int32_t SocialGetFeed(TolmarRequest& request);
    // Always to the caller's own account, with "social_trophies".
    int32_t SocialAwardTrophy(int32_t accountType, const char* trophyId);
    int32_t SocialAwardTrophy(TolmarRequest& request);
    int32_t SocialGetTrophies(int32_t accountType, std::vector<ServiceResponse>& outList, int32_t targetAccountType,
                              const char* targetUsername, const char* game);
    int32_t SocialGetTrophies(TolmarRequest& request);
    int32_t SocialVoteActivity(int32_t accountType, int32_t objectType, const char* objectId, const char* activityId,
                               const char* activityType);
    int32_t SocialVoteActivity(TolmarRequest& request);
    // A GET of the URL through the social client, without login or token;
    // the body as a heap block (C allocator; the caller frees it), or as the
    // request's bytes (empty after a failure).
    int32_t SocialGetUrl(const char* url, uint8_t** data, int32_t* size);
    int32_t SocialGetUrl(TolmarRequest& request);

    // The message service, slot 2: push endpoints per transport (0 "c2dm",
    // 1 "apns", 2 "inbox", 3 "secured", 4 "wns", 5 "mpns", 6 "gcm"),
    // messages to one account or to several inboxes, the account's messages
    // and its list subscriptions. Every operation logs in with "message".
    // Function forms check -21, then -22 (a transport outside the seven, an
    // empty endpoint, message id, user name or list name, a recipient type or
    // an account type outside 0 to 19, credentials that are no JSON array),
    // then -19; they are never queued. Request forms refuse the same, and a
    // missing or mistyped parameter, with -22 before anything is queued or
    // sent. Reads give entries (kind 1 messages, 2 lists, 3 endpoints)
    // appended to the caller's list or made the request's response list; a
    // body that is not JSON gives no entry and the result stays 0.
    static constexpr int32_t kMessageSlot = 2;
    static constexpr int32_t kMessageLocateCode = 3008;
    static constexpr int32_t kMessageEntryKind = 1;
    static constexpr int32_t kMessageListEntryKind = 2;
    static constexpr int32_t kMessageEndpointEntryKind = 3;
    static const ServiceFacade kMessageFacade;
    int32_t MessageCreateClient();
    int32_t StartMessageService(int32_t accountType, const char* scope);
    int32_t StartMessageService(TolmarRequest& request);
    int32_t GetMessageRequestToken(TolmarRequest& request, const char* scope, std::string& token);
    // Without a client, the pending location of "message" (3008); else the
    // message queue's entries and the client's requests end with 606.
    int32_t MessageCancelAllRequests();

    int32_t MessageRegisterEndpoint(const char* endpoint, int32_t transport, int32_t accountType);
    int32_t MessageRegisterEndpoint(TolmarRequest& request);
    int32_t MessageUnregisterEndpoints(int32_t transport, int32_t accountType);
    int32_t MessageUnregisterEndpoints(TolmarRequest& request);
    // A payload of positive length is sent alone; otherwise the content, when
    // given. The request form takes the request's message options.
    int32_t MessageSend(const char* username, int32_t transport, int32_t credentialType, const char* replaceLabel,
                        int32_t delay, const MessageOptions* content, const char* payload, int32_t payloadLength,
                        bool alert, int32_t accountType);
    int32_t MessageSend(TolmarRequest& request);
    // The credentials go out as tab-indented JSON text.
    int32_t MessageSendToInboxes(const Json::Value& credentials, const MessageOptions* content, const char* payload,
                                 int32_t payloadLength, int32_t accountType);
    int32_t MessageSendToInboxes(TolmarRequest& request);
    int32_t MessageGetMessages(int32_t transport, bool deleteAfterRetrieval, std::vector<ServiceResponse>& outList,
                               int32_t accountType);
    int32_t MessageGetMessages(TolmarRequest& request);
    int32_t MessageGetMessage(int32_t transport, const char* msgid, std::vector<ServiceResponse>& outList,
                              int32_t accountType);
    int32_t MessageGetMessage(TolmarRequest& request);
    int32_t MessageDeleteMessage(const char* msgid, int32_t transport, int32_t accountType);
    int32_t MessageDeleteMessage(TolmarRequest& request);
    // Every message of the transport; the request form's "msgids" is
    // checked (a text) and not sent.
    int32_t MessageDeleteAllMessages(int32_t transport, int32_t accountType);
    int32_t MessageDeleteAllMessages(TolmarRequest& request);
    int32_t MessageSetListSubscription(const char* name, bool unsubscribe, int32_t accountType);
    int32_t MessageSetListSubscription(TolmarRequest& request);
    int32_t MessageSubscribeList(const char* name, int32_t accountType);
    int32_t MessageUnsubscribeList(const char* name, int32_t accountType);
    int32_t MessageGetLists(std::vector<ServiceResponse>& outList, int32_t accountType);
    int32_t MessageGetLists(TolmarRequest& request);
    int32_t MessageGetEndpoints(int32_t transport, std::vector<ServiceResponse>& outList, int32_t accountType);
    int32_t MessageGetEndpoints(TolmarRequest& request);

    // The matchmaker service, slot 7: the rooms of the game listed by
    // filters (no login, no token), joined at once or matched by an
    // automatcher (both log in with "lobby"). Function forms check -21 and
    // leave the texts and the account type to the login (-22, -19); they are
    // never queued. Rooms are entries of kind 15; a body that is not JSON
    // gives -12 for a join or a match and 0 for a listing. The request form
    // of the listing sends the request's additional fields as its filters.
    static constexpr int32_t kMatchmakerSlot = 7;
    static constexpr int32_t kMatchmakerLocateCode = 3013;
    static constexpr int32_t kRoomEntryKind = 15;
    static const ServiceFacade kMatchmakerFacade;
    int32_t MatchmakerCreateClient();
    int32_t StartMatchmakerService(int32_t accountType, const char* scope);
    int32_t StartMatchmakerService(TolmarRequest& request);
    int32_t GetMatchmakerRequestToken(TolmarRequest& request, const char* scope, std::string& token);
    // Without a client, the pending location of "matchmaker" (3013); else
    // the matchmaker queue's entries and the client's requests end with 606.
    int32_t MatchmakerCancelAllRequests();

    int32_t MatchmakerListRooms(std::vector<ServiceResponse>& outList,
                                const std::map<std::string, std::string>& filters);
    int32_t MatchmakerListRooms(TolmarRequest& request);
    // The request form's "name" defaults to empty, "http_room" to false.
    int32_t MatchmakerQuickJoin(const char* filters, const char* createCommand, const char* name, bool httpRoom,
                                std::vector<ServiceResponse>& outList, int32_t accountType);
    int32_t MatchmakerQuickJoin(TolmarRequest& request);
    // The request form's "timeout" and "fill" are unsigned JSON integers
    // (a signed one is refused); "isolated" defaults to "true", "fill" to 0
    // and "midgame_join" to empty.
    int32_t MatchmakerAutomatch(const char* automatcher, uint32_t timeout, const char* filter, const char* user,
                                const char* isolated, uint32_t fill, const char* midgameJoin,
                                std::vector<ServiceResponse>& outList, int32_t accountType);
    int32_t MatchmakerAutomatch(TolmarRequest& request);

    // Request forms: "serviceName" (text) and an optional "accountType"
    // (signed integer; -22 otherwise); the address becomes the handle's
    // text response, the time its integer response (-1 when the request
    // failed, 0 without the locator's address). An asynchronous handle
    // queues a copy on the locator's queue and answers 0.
    int32_t GetServiceUrl(TolmarRequest& request);
    int32_t GetServerTimestamp(TolmarRequest& request);

    // The slot's REST client (null when none) and the address that the last
    // re-location found for it. Read under the slot's facade lock.
    BaseServiceManager* GetClient(int32_t slot);
    const std::string& GetLocatedAddress(int32_t slot) const { return mLocatedAddresses[static_cast<size_t>(slot)]; }
    Lurrow* GetLocator();
    // A service's create-client step: the core owns the client from here
    // on and deletes it at teardown (any client the slot had first).
    void SetServiceClient(int32_t slot, BaseServiceManager* client);
    Tolmar_Oberl* GetConfiguration() { return mConfiguration.get(); }
    bool HasUpdateThread();
    const std::string& GetClientId() const { return mClientId; }

    void Teardown();
    void StopUpdateThread();

    void AddUser() { ++mUserCount; }
    // Tests: undoes AddUser, so that a case can shut the client down.
    void RemoveUser() { --mUserCount; }
    // Tests and tools: whether initialisation starts the update thread.
    void SetStartThread(bool start) { mStartThread = start; }
    // Tests: the bootstrap endpoint's port (see ClientSettings).
    void SetBootstrapPort(int32_t port);

protected:
    Tolmar();
    virtual ~Tolmar();
    Tolmar(const Tolmar&) = delete;
    Tolmar& operator=(const Tolmar&) = delete;

private:
    int32_t InitializeNow(const std::string& clientId);
    // The slot's client counted in under its facade lock; null without one.
    BaseServiceManager* EnterClient(int32_t slot, std::optional<BaseServiceManager::CallerScope>& inside);
    // The stored or anonymous credential of a type; false when not logged in.
    bool FindCredential(int32_t accountType, Credential& credential);
    std::string GetDeviceId();
    // The user records of an account: -12 when the first is not an object
    // with a "credentials" array, else 0 and its credential texts.
    static int32_t ReadCredentialTexts(const std::vector<ServiceResponse>& records, std::vector<std::string>& texts);
    // The bootstrap request through the locator in its slot.
    int32_t LocateLocator();
    // Step 2 of the update pass: re-location and the clients' updates.
    void UpdateClients();
    void DeleteClients();

    ThreadManager* mThreadManager = nullptr;
    std::array<BaseServiceManager*, kServiceCount> mClients{};
    std::array<const char*, kServiceCount> mServiceNames{};
    std::array<std::string, kServiceCount> mLocatedAddresses;
    zkwebtools::Mutex mGeneralLock;
    zkwebtools::Mutex mSharedLock;
    std::atomic<int32_t> mUserCount{0};
    std::string mClientId;
    ClientRecord mClientRecord;
    DeviceInfo mDeviceInfo;
    Credential mAnonymous;
    std::map<int32_t, Credential> mCredentials;
    zkwebtools::Mutex mCoreLock;
    // Taken before a slot's facade lock when its client is made.
    std::array<zkwebtools::Mutex, kServiceCount> mSlotLocks;
    uint32_t mThreadPriority = zkwebtools::Thread::kAboveNormal;
    std::unique_ptr<zkwebtools::Thread> mThread;
    std::atomic<bool> mRunning{false};
    bool mStartThread = true;
    // Facade locks of locator, auth, storage, message, leaderboard, social,
    // asset and matchmaker.
    std::array<zkwebtools::Mutex, 8> mFacadeLocks;
    std::unique_ptr<Tolmar_Oberl> mConfiguration;
    bool mInitializing = false;
};

}  // namespace tolmar
