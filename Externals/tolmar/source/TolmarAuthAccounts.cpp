// The auth service's account operations: logins, tokens for other scopes,
// account records and their credentials, passwords and contact addresses,
// device texts, permissions, aliases and approvals. Each is one exchange of
// the auth client, through the shared function and request forms.

#include <cstdlib>
#include <map>

#include "tolmar/ThreadManager.h"
#include "tolmar/Tolmar.h"
#include "tolmar/TolmarRequest.h"
#include "tolmar/TypedRequest.h"
#include "tolmar/Vandor.h"

namespace tolmar {

namespace {

// The auth service logging in with another scope than its own.
ServiceFacade AuthWithScope(const char* scope)
{
    // The change is made to a copy, so the other scope applies to this one operation and the
    // shared facade keeps its own.
    ServiceFacade facade = Tolmar::kAuthFacade;
    facade.scope = scope;
    return facade;
}

// Lets callers pass null for any C string argument. Null and empty then look the same to the
// client.
std::string Text(const char* text)
{
    return text != nullptr ? text : "";
}

// The forms hand over the client as its base class. The cast is unchecked; it holds because the
// operations here pass the auth facade, whose factory builds a Vandor.
Vandor& Auth(BaseServiceManager& client)
{
    return static_cast<Vandor&>(client);
}

// A missing parameter, a null and a value of another type all read as empty text, so an operation
// can read an optional parameter without testing for it first.
std::string Parameter(TolmarRequest& request, const char* name)
{
    const Json::Value& value = request.Parameters()[name];
    return value.isString() ? value.asString() : std::string();
}

// The fallback covers more than a missing parameter: the text "5" is not an int either and gives
// absent, not 5.
int32_t IntParameter(TolmarRequest& request, const char* name, int32_t absent)
{
    const Json::Value& value = request.Parameters()[name];
    return value.isInt() ? value.asInt() : absent;
}

// The operations that log in with another account-type parameter than
// "accountType" copy it there first, for the request-token step.
void LoginWith(TolmarRequest& request, const char* name)
{
    const Json::Value& value = request.Parameters()[name];
    // A value of another type is not copied. The named parameter stays as it is, so the type check
    // that RunRequestForm gets in its parameter list still sees it.
    if (value.isInt()) {
        request.SetParameter("accountType", value);
    }
}

// The credential text of one element of a user record's "credentials":
// the string itself, or "type" ":" "username" of an object whose two
// members are strings; empty for anything else.
std::string CredentialOf(const Json::Value& element)
{
    if (element.isString()) {
        return element.asString();
    }
    // isObject has to be tested before the members are looked up, because indexing a number or an
    // array by name is an error in JsonCpp. An object with type "a" and username "x" gives "a:x".
    if (element.isObject() && element["type"].isString() && element["username"].isString()) {
        return element["type"].asString() + ":" + element["username"].asString();
    }
    return {};
}

// Accounts whose user records could not be read or named no credentials.
int32_t CheckRecord(const std::vector<ServiceResponse>& records)
{
    // Only the first record is looked at. An empty list and a record without a credentials array
    // get different codes, which AuthFindCredentialConflicts passes on to its caller.
    if (records.empty()) {
        return Tolmar::kResultNoUserRecord;
    }
    const Json::Value& first = records.front().value;
    // An empty credentials array passes: the record was readable, it just names nothing.
    if (!first.isObject() || !first["credentials"].isArray()) {
        return Tolmar::kResultNoCredentials;
    }
    return 0;
}

}  // namespace

// Turns the first user record into credential texts and folds both failures of CheckRecord into
// kResultBadAnswer. Texts are appended, so the ones found before a bad element stay in the output
// even when the call fails.
int32_t Tolmar::ReadCredentialTexts(const std::vector<ServiceResponse>& records, std::vector<std::string>& texts)
{
    if (CheckRecord(records) != 0) {
        return kResultBadAnswer;
    }
    for (const Json::Value& element : records.front().value["credentials"]) {
        // Only a wrong kind of element fails the record. An object without the two string members
        // is accepted and adds an empty text, so callers have to expect empty entries.
        if (!element.isString() && !element.isObject()) {
            return kResultBadAnswer;
        }
        texts.push_back(CredentialOf(element));
    }
    return 0;
}

// Authenticates a user and, on success, stores the credential that AuthLoginWithScope and
// AuthRetrieveAccessToken later look up with FindCredential.
int32_t Tolmar::AuthLogin(const char* password, const char* username, int32_t accountType)
{
    if (!IsInitialized()) {
        return kResultNotInitialized;
    }
    if (!IsAccountType(accountType)) {
        return kResultMissingParameter;
    }
    // The old credential and token of the type go before the exchange starts. If Authenticate then
    // fails, the type is left logged out and does not fall back to the earlier user.
    if (CheckAccountType(accountType) == 0) {
        AuthLogout(accountType);
    }
    FunctionCall call;
    // The form runs under the anonymous type because the user has no stored credential yet at this
    // point. The type being logged in is passed to Authenticate itself.
    call.accountType = kAnonymousAccount;
    call.needsToken = false;
    const std::string user = Text(username);
    const std::string secret = Text(password);
    return RunFunctionForm(kAuthFacade, call, [&](BaseServiceManager& client, const std::string&) {
        const int32_t result = Auth(client).Authenticate(nullptr, user, secret, accountType);
        // Stored only after the service has accepted the pair, so a wrong password never becomes a
        // credential for later logins.
        if (result == 0) {
            SetCredential({accountType, user, secret});
        }
        return result;
    });
}

// The request form of the login. The false before the function goes with its unnamed token
// argument: operations that send a token pass true there. An earlier credential of the type is
// kept until the new one is accepted, and SetCredential then replaces it.
int32_t Tolmar::AuthLogin(TolmarRequest& request)
{
    return RunRequestForm(kAuthFacade, request, 2501,
                          {{"accountType", Json::intValue, false, true},
                           {"username", Json::stringValue},
                           {"password", Json::stringValue}},
                          false, [&](BaseServiceManager& client, const std::string&) {
                              const int32_t accountType = IntParameter(request, "accountType", 0);
                              const std::string user = Parameter(request, "username");
                              const std::string secret = Parameter(request, "password");
                              const int32_t result = Auth(client).Authenticate(&request, user, secret, accountType);
                              if (result == 0) {
                                  SetCredential({accountType, user, secret});
                              }
                              return result;
                          });
}

// Fetches a token for any scope with the stored credential of the type. It asks for no request
// token from the form, since obtaining a token is the operation itself.
int32_t Tolmar::AuthRetrieveAccessToken(int32_t accountType, const char* scope, std::string& token)
{
    FunctionCall call;
    call.accountType = accountType;
    call.needsToken = false;
    const std::string scopes = Text(scope);
    return RunFunctionForm(kAuthFacade, call, [&](BaseServiceManager& client, const std::string&) {
        Credential credential;
        // The lookup happens inside the function the form runs, so it sees a logout that took
        // place before this point.
        if (!FindCredential(accountType, credential)) {
            return kResultNoCredential;
        }
        return Auth(client).RetrieveAccessToken(nullptr, credential.password, scopes, token, credential.userName,
                                                accountType, GetDeviceId(), "", kAnonymousAccount);
    });
}

// Adds to the function form the option of a token for another user, through for_username and
// for_credential_type. When they are absent the client gets an empty name and kAnonymousAccount.
int32_t Tolmar::AuthRetrieveAccessToken(TolmarRequest& request)
{
    return RunRequestForm(kAuthFacade, request, 2503,
                          {{"accountType", Json::intValue, false, true},
                           {"scope", Json::stringValue},
                           {"for_username", Json::stringValue, true},
                           {"for_credential_type", Json::intValue, true, true}},
                          false, [&](BaseServiceManager& client, const std::string&) {
                              const int32_t accountType = IntParameter(request, "accountType", 0);
                              Credential credential;
                              // An account type that fails CheckAccountType and one without a
                              // credential are reported alike, as kResultNoCredential.
                              if (CheckAccountType(accountType) != 0 || !FindCredential(accountType, credential)) {
                                  return kResultNoCredential;
                              }
                              std::string text;
                              const int32_t result = Auth(client).RetrieveAccessToken(
                                  &request, credential.password, Parameter(request, "scope"), text, credential.userName,
                                  accountType, GetDeviceId(), Parameter(request, "for_username"),
                                  IntParameter(request, "for_credential_type", kAnonymousAccount));
                              // The text is set whatever the result was; after a failure it holds
                              // what the client left in it, which may be nothing.
                              request.SetResponseText(text);
                              return result;
                          });
}

// Fetches a token for a user who need not be logged in. The name and password come from the
// arguments and are not stored, so the current logins stay unchanged.
int32_t Tolmar::AuthRetrieveAccessTokenForCredentials(const char* username, const char* password, int32_t accountType,
                                                      const char* scope, std::string& token)
{
    FunctionCall call;
    call.accountType = kAnonymousAccount;
    call.needsToken = false;
    const std::string user = Text(username);
    const std::string secret = Text(password);
    const std::string scopes = Text(scope);
    // These texts are handed to the form as required. Null arguments have already become empty
    // texts here, so null and empty are treated the same.
    call.requiredTexts = {user, secret, scopes};
    // The range check is skipped before initialization so that RunFunctionForm can deal with that
    // state first; otherwise a bad type would hide it. The other operations that test
    // IsInitialized together with a type follow the same pattern.
    if (IsInitialized() && !IsAccountType(accountType)) {
        return kResultMissingParameter;
    }
    return RunFunctionForm(kAuthFacade, call, [&](BaseServiceManager& client, const std::string&) {
        return Auth(client).RetrieveAccessToken(nullptr, secret, scopes, token, user, accountType, GetDeviceId(), "",
                                                kAnonymousAccount);
    });
}

// Reads the user record in three stages: pick a token, fetch the body with it, parse the body into
// records. The token depends on whether the name given is the one logged in for this type.
int32_t Tolmar::AuthGetUserInfo(std::vector<ServiceResponse>& records, int32_t accountType, const char* username,
                                const char* password)
{
    if (!IsInitialized()) {
        return kResultNotInitialized;
    }
    if (!IsAccountType(accountType)) {
        return kResultMissingParameter;
    }
    int32_t result = AuthCreateClient();
    if (result != 0) {
        return result;
    }
    const std::string user = Text(username);
    std::string stored;
    GetCredentialString(accountType, 0, stored);
    std::string token;
    if (user != stored) {
        // Another user of the same kind: a token of its own, never cached.
        result = AuthRetrieveAccessTokenForCredentials(username, password, accountType, "auth", token);
    } else {
        // The stored user: the login leaves a token in the client and the copy takes it from
        // there. The password argument is not used on this path, because AuthLoginWithScope reads
        // the stored credential.
        result = AuthLoginWithScope("auth", accountType, false, nullptr, nullptr);
        if (result == 0) {
            result = AuthCopyAccessToken(accountType, token);
        }
    }
    if (result != 0) {
        return result;
    }
    // The client is entered only now, after the token is in hand. The login above enters and
    // leaves it by itself, so the two uses follow each other and are not nested.
    std::optional<BaseServiceManager::CallerScope> inside;
    BaseServiceManager* client = EnterClient(kAuthSlot, inside);
    if (client == nullptr) {
        return kResultServiceNotStarted;
    }
    // Starts as null so that the free below is valid even when GetMyUser sets no body; freeing
    // null does nothing.
    uint8_t* body = nullptr;
    int32_t length = 0;
    result = Auth(*client).GetMyUser(nullptr, token, &body, &length);
    if (result == 0) {
        result = ParseResponseEntries(records, body, length, kAccountEntryKind);
    }
    // Reached after a failed fetch and after a failed parse too, so the body is released once on
    // each path that called GetMyUser.
    std::free(body);
    return result;
}

// Appends one entry, an object that maps credential text to account type, with a single member for
// accounts that belong to the same user. A failed record read ends the call before anything is
// appended. With no accounts at all the entry is an empty object.
int32_t Tolmar::AuthListAccounts(std::vector<ServiceResponse>& accounts)
{
    if (!IsInitialized()) {
        return kResultNotInitialized;
    }
    int32_t result = AuthCreateClient();
    if (result != 0) {
        return result;
    }
    // Types 17 to 19 are never listed.
    std::map<std::string, int32_t> work;
    for (int32_t type = 0; type <= kAnonymousAccount; ++type) {
        std::string credential;
        // The anonymous type is considered without a login; the others need a stored credential. A
        // type whose text cannot be read is left out and does not fail the call.
        if ((type == kAnonymousAccount || IsLoggedIn(type)) && GetCredentialString(type, 2, credential) == 0) {
            work[credential] = type;
        }
    }
    std::map<std::string, int32_t> listed;
    // A single account cannot share its user with another one, so it is listed directly and no
    // user record is read from the service.
    if (work.size() == 1) {
        listed = work;
        work.clear();
    }
    // Takes the alphabetically first text, lists it and strikes out the accounts its record names.
    // With a:x, b:y and c:z in work and a record of a:x that names a:x and b:y, the first round
    // lists a:x and removes b:y, and the second lists c:z.
    while (!work.empty()) {
        // Declared as a value, not a reference: the pair is a copy, so text and type survive the
        // erase on the next line.
        const auto [text, type] = *work.begin();
        // Erased before the record is read, so the loop shrinks work in each round and ends even
        // if a record does not name its own account.
        work.erase(work.begin());
        listed[text] = type;
        Credential credential;
        FindCredential(type, credential);
        std::vector<ServiceResponse> records;
        result = AuthGetUserInfo(records, type, credential.userName.c_str(), credential.password.c_str());
        if (result != 0) {
            return result;
        }
        std::vector<std::string> texts;
        // One unreadable record fails the whole listing, because without its texts the accounts of
        // that user could not be grouped.
        result = ReadCredentialTexts(records, texts);
        if (result != 0) {
            return result;
        }
        // Accounts of the same user are listed once, under the first text.
        for (const std::string& linked : texts) {
            // Erasing a text that is not in work does nothing, so empty texts and credentials of
            // accounts not logged in here need no test.
            work.erase(linked);
        }
    }
    Json::Value members(Json::objectValue);
    for (const auto& [text, type] : listed) {
        members[text] = type;
    }
    accounts.emplace_back(members);
    accounts.back().type = kAccountEntryKind;
    return 0;
}

// Compares the stored user of the first type with the user given for the second and reports pairs
// of credentials of the same type. Such a pair makes the call return kResultCredentialConflict, so
// that code means the comparison worked and conflicts has entries.
int32_t Tolmar::AuthFindCredentialConflicts(int32_t accountType1, int32_t accountType2, const char* username2,
                                            const char* password2, std::vector<ServiceResponse>& conflicts)
{
    if (!IsInitialized()) {
        return kResultNotInitialized;
    }
    if (!IsAccountType(accountType1) || !IsAccountType(accountType2)) {
        return kResultMissingParameter;
    }
    // Only the first type has to pass this check, as its user comes from the stored credential.
    // The second user is described by the arguments.
    int32_t result = CheckAccountType(accountType1);
    if (result != 0) {
        return result;
    }
    std::string user1;
    std::string password1;
    // Index 0 reads the user name and index 1 the password. Passing the stored name on makes
    // AuthGetUserInfo take its path for the logged-in user.
    result = GetCredentialString(accountType1, 0, user1);
    if (result == 0) {
        result = GetCredentialString(accountType1, 1, password1);
    }
    if (result != 0) {
        return result;
    }
    std::vector<ServiceResponse> records1;
    std::vector<ServiceResponse> records2;
    // A failed read leaves its list empty, which the checks below report.
    AuthGetUserInfo(records1, accountType1, user1.c_str(), password1.c_str());
    const int32_t second = AuthGetUserInfo(records2, accountType2, username2, password2);
    // The first list is checked first, so when both reads failed the caller gets the code for the
    // first account. After this loop front() is valid on both lists.
    for (const std::vector<ServiceResponse>* records : {&records1, &records2}) {
        result = CheckRecord(*records);
        if (result != 0) {
            return result;
        }
    }
    bool conflict = false;
    for (const Json::Value& element1 : records1.front().value["credentials"]) {
        const std::string text1 = CredentialOf(element1);
        if (text1.empty()) {
            continue;
        }
        // The type is the part before the first colon. A text without a colon is its own type,
        // because find then gives npos and substr returns the whole text.
        const std::string type1 = text1.substr(0, text1.find(':'));
        for (const Json::Value& element2 : records2.front().value["credentials"]) {
            const std::string text2 = CredentialOf(element2);
            // Only the types are compared, not the user names: a:x matches a:y, and it matches a:x
            // as well.
            if (text2.empty() || text2.substr(0, text2.find(':')) != type1) {
                continue;
            }
            // For a:x and a:y the entry is an object with member a, which holds a:x under "1" and
            // a:y under "2". Every matching pair gets its own entry, so two texts of a type on one
            // side and three on the other give six.
            Json::Value entry(Json::objectValue);
            entry[type1]["1"] = text1;
            entry[type1]["2"] = text2;
            conflicts.emplace_back(entry);
            conflicts.back().type = kAccountEntryKind;
            conflict = true;
        }
    }
    // Without a conflict the result of the second read is returned, so an error from it is not
    // lost even though its record could be used.
    return conflict ? static_cast<int32_t>(kResultCredentialConflict) : second;
}

// Checks a name and password with the same exchange as AuthLogin but stores nothing, so the logins
// of the process stay as they were.
int32_t Tolmar::AuthAuthenticate(const char* username, const char* password, int32_t credentialType)
{
    if (IsInitialized() && !IsAccountType(credentialType)) {
        return kResultMissingParameter;
    }
    FunctionCall call;
    call.accountType = kAnonymousAccount;
    call.needsToken = false;
    return RunFunctionForm(kAuthFacade, call, [&](BaseServiceManager& client, const std::string&) {
        return Auth(client).Authenticate(nullptr, Text(username), Text(password), credentialType);
    });
}

// The type to check arrives as credential_type and not as accountType, and as in the function form
// a success does not call SetCredential.
int32_t Tolmar::AuthAuthenticate(TolmarRequest& request)
{
    return RunRequestForm(kAuthFacade, request, 2508,
                          {{"username", Json::stringValue},
                           {"password", Json::stringValue},
                           {"credential_type", Json::intValue, false, true}},
                          false, [&](BaseServiceManager& client, const std::string&) {
                              return Auth(client).Authenticate(&request, Parameter(request, "username"),
                                                               Parameter(request, "password"),
                                                               IntParameter(request, "credential_type", 0));
                          });
}

// Leaves needsToken at its default, so the function receives a token for accountType and sends it
// along with the four texts. Null texts are sent as empty ones.
int32_t Tolmar::AuthSetDeviceInfo(int32_t accountType, const char* model, const char* carrier, const char* country,
                                  const char* language)
{
    FunctionCall call;
    call.accountType = accountType;
    return RunFunctionForm(kAuthFacade, call, [&](BaseServiceManager& client, const std::string& token) {
        return Auth(client).SetDeviceInfo(nullptr, token, Text(model), Text(carrier), Text(country), Text(language));
    });
}

// The four parameters carry the flag that the for_ parameters of the token request also have; one
// that is missing is read as empty text by Parameter.
int32_t Tolmar::AuthSetDeviceInfo(TolmarRequest& request)
{
    return RunRequestForm(kAuthFacade, request, 2509,
                          {{"model", Json::stringValue, true},
                           {"carrier", Json::stringValue, true},
                           {"country", Json::stringValue, true},
                           {"language", Json::stringValue, true}},
                          true, [&](BaseServiceManager& client, const std::string& token) {
                              return Auth(client).SetDeviceInfo(
                                  &request, token, Parameter(request, "model"), Parameter(request, "carrier"),
                                  Parameter(request, "country"), Parameter(request, "language"));
                          });
}

// Needs no login, as the account does not exist yet: the form runs under the anonymous type and no
// token is sent. The new credential is not stored, so a login has to follow before the account can
// be used here.
int32_t Tolmar::AuthCreateAccount(const char* username, int32_t credentialType, const char* password,
                                  const char* contactAddress, const char* language)
{
    if (IsInitialized() && !IsAccountType(credentialType)) {
        return kResultMissingParameter;
    }
    FunctionCall call;
    call.accountType = kAnonymousAccount;
    call.needsToken = false;
    return RunFunctionForm(kAuthFacade, call, [&](BaseServiceManager& client, const std::string&) {
        return Auth(client).CreateAccount(nullptr, Text(username), Text(password), credentialType, Text(contactAddress),
                                          Text(language));
    });
}

// Takes the same five values as the function form, read by name inside the function, so their
// order in the list does not have to match the order of the arguments of CreateAccount.
int32_t Tolmar::AuthCreateAccount(TolmarRequest& request)
{
    return RunRequestForm(kAuthFacade, request, 2511,
                          {{"username", Json::stringValue},
                           {"password", Json::stringValue},
                           {"contact_address", Json::stringValue},
                           {"language", Json::stringValue},
                           {"credential_type", Json::intValue, false, true}},
                          false, [&](BaseServiceManager& client, const std::string&) {
                              return Auth(client).CreateAccount(
                                  &request, Parameter(request, "username"), Parameter(request, "password"),
                                  IntParameter(request, "credential_type", 0), Parameter(request, "contact_address"),
                                  Parameter(request, "language"));
                          });
}

// Runs with the auth_credentials scope in place of the facade's own, as the contact address change
// does. Both use ChangeCredential and differ in which of its last two arguments carries the new
// value.
int32_t Tolmar::AuthChangePassword(int32_t accountType, const char* newPassword)
{
    FunctionCall call;
    call.accountType = accountType;
    return RunFunctionForm(
        AuthWithScope("auth_credentials"), call, [&](BaseServiceManager& client, const std::string& token) {
            std::string user;
            // The user name comes from the stored credential and not from the caller, so this can
            // only change the account that is logged in for this type.
            GetCredentialString(accountType, 0, user);
            return Auth(client).ChangeCredential(nullptr, user, token, accountType, Text(newPassword), "");
        });
}

// The account type is not in the parameter list given here, yet it is read from accountType below;
// LoginWith's comment names that parameter as the one the request-token step uses.
int32_t Tolmar::AuthChangePassword(TolmarRequest& request)
{
    return RunRequestForm(AuthWithScope("auth_credentials"), request, 2512, {{"new_password", Json::stringValue}}, true,
                          [&](BaseServiceManager& client, const std::string& token) {
                              const int32_t accountType = IntParameter(request, "accountType", 0);
                              std::string user;
                              GetCredentialString(accountType, 0, user);
                              return Auth(client).ChangeCredential(&request, user, token, accountType,
                                                                   Parameter(request, "new_password"), "");
                          });
}

// The counterpart of AuthChangePassword: the same scope, the same lookup of the stored user name,
// with the new value in the last argument of ChangeCredential.
int32_t Tolmar::AuthChangeContactAddress(int32_t accountType, const char* newContactAddress)
{
    FunctionCall call;
    call.accountType = accountType;
    return RunFunctionForm(
        AuthWithScope("auth_credentials"), call, [&](BaseServiceManager& client, const std::string& token) {
            std::string user;
            GetCredentialString(accountType, 0, user);
            return Auth(client).ChangeCredential(nullptr, user, token, accountType, "", Text(newContactAddress));
        });
}

int32_t Tolmar::AuthChangeContactAddress(TolmarRequest& request)
{
    return RunRequestForm(AuthWithScope("auth_credentials"), request, 2513,
                          {{"new_contact_address", Json::stringValue}, {"new_contact_address_type", Json::stringValue}},
                          true, [&](BaseServiceManager& client, const std::string& token) {
                              const int32_t accountType = IntParameter(request, "accountType", 0);
                              std::string user;
                              // The name is looked up for the account type in the request, so that
                              // name and token belong to the same login.
                              GetCredentialString(accountType, 0, user);
                              return Auth(client).ChangeCredential(&request, user, token, accountType, "",
                                                                   Parameter(request, "new_contact_address"));
                          });
}

// Works without a token, since a user who lost the password cannot log in to get one. The account
// type goes to the client only, while the form runs as anonymous.
int32_t Tolmar::AuthResetPassword(const char* username, int32_t accountType)
{
    if (IsInitialized() && !IsAccountType(accountType)) {
        return kResultMissingParameter;
    }
    FunctionCall call;
    call.accountType = kAnonymousAccount;
    call.needsToken = false;
    return RunFunctionForm(kAuthFacade, call, [&](BaseServiceManager& client, const std::string&) {
        return Auth(client).ResetPassword(nullptr, Text(username), accountType);
    });
}

// Here accountType names the account to reset and no token is requested for it, unlike in the
// operations that pass true.
int32_t Tolmar::AuthResetPassword(TolmarRequest& request)
{
    return RunRequestForm(kAuthFacade, request, 2514,
                          {{"username", Json::stringValue}, {"accountType", Json::intValue, false, true}}, false,
                          [&](BaseServiceManager& client, const std::string&) {
                              return Auth(client).ResetPassword(&request, Parameter(request, "username"),
                                                                IntParameter(request, "accountType", 0));
                          });
}

// Two types are involved: accountType selects the login whose token is sent, and credentialType
// describes the credential being attached to it. Only the second is checked here; the first is
// handed to the form.
int32_t Tolmar::AuthLinkCredential(int32_t accountType, const char* username, const char* password,
                                   int32_t credentialType, const char* ifExists)
{
    if (IsInitialized() && !IsAccountType(credentialType)) {
        return kResultMissingParameter;
    }
    FunctionCall call;
    call.accountType = accountType;
    return RunFunctionForm(kAuthFacade, call, [&](BaseServiceManager& client, const std::string& token) {
        return Auth(client).LinkCredential(nullptr, Text(password), token, Text(username), credentialType,
                                           Text(ifExists));
    });
}

int32_t Tolmar::AuthLinkCredential(TolmarRequest& request)
{
    // Must run before RunRequestForm, because the token is requested for accountType. With
    // credentialsToLinkTo set to 3, the token is that of account type 3, while credential_type
    // still describes the credential to attach.
    LoginWith(request, "credentialsToLinkTo");
    return RunRequestForm(kAuthFacade, request, 2515,
                          {{"username", Json::stringValue},
                           {"password", Json::stringValue},
                           {"credential_type", Json::intValue, false, true},
                           {"credentialsToLinkTo", Json::intValue, false, true},
                           {"if_exists", Json::stringValue}},
                          true, [&](BaseServiceManager& client, const std::string& token) {
                              return Auth(client).LinkCredential(
                                  &request, Parameter(request, "password"), token, Parameter(request, "username"),
                                  IntParameter(request, "credential_type", 0), Parameter(request, "if_exists"));
                          });
}

// The reverse of AuthLinkCredential. The credential to detach is named by user name and type
// alone; its password is not needed, as the token of accountType stands for the account.
int32_t Tolmar::AuthUnlinkCredential(int32_t accountType, int32_t credentialType, const char* credentialUsername)
{
    if (IsInitialized() && !IsAccountType(credentialType)) {
        return kResultMissingParameter;
    }
    FunctionCall call;
    call.accountType = accountType;
    return RunFunctionForm(kAuthFacade, call, [&](BaseServiceManager& client, const std::string& token) {
        return Auth(client).UnlinkCredential(nullptr, token, Text(credentialUsername), credentialType);
    });
}

int32_t Tolmar::AuthUnlinkCredential(TolmarRequest& request)
{
    // This operation names its login account_type, spelled differently from the accountType that
    // the token step reads, so it is copied over first.
    LoginWith(request, "account_type");
    return RunRequestForm(kAuthFacade, request, 2516,
                          {{"account_type", Json::intValue, false, true},
                           {"credential_type", Json::intValue, false, true},
                           {"credential_username", Json::stringValue}},
                          true, [&](BaseServiceManager& client, const std::string& token) {
                              return Auth(client).UnlinkCredential(&request, token,
                                                                   Parameter(request, "credential_username"),
                                                                   IntParameter(request, "credential_type", 0));
                          });
}

// Grants scope to the user given by username and credentialType, using the token of accountType.
// The token is obtained with the facade's scope; the scope argument is only data for
// SetPermissions.
int32_t Tolmar::AuthSetPermissions(int32_t accountType, const char* username, int32_t credentialType, const char* scope)
{
    if (!IsInitialized()) {
        return kResultNotInitialized;
    }
    if (!IsAccountType(credentialType)) {
        return kResultMissingParameter;
    }
    // Stricter than the linking operations: the credential type has to pass CheckAccountType as
    // well as the range check, and its code is returned unchanged.
    const int32_t allowed = CheckAccountType(credentialType);
    if (allowed != 0) {
        return allowed;
    }
    FunctionCall call;
    call.accountType = accountType;
    return RunFunctionForm(kAuthFacade, call, [&](BaseServiceManager& client, const std::string& token) {
        return Auth(client).SetPermissions(nullptr, token, Text(scope), Text(username), credentialType);
    });
}

int32_t Tolmar::AuthSetPermissions(TolmarRequest& request)
{
    LoginWith(request, "credentialsToLinkTo");
    // The token step writes its own scope into "scope"; the one to grant is
    // read first.
    const std::string scope = Parameter(request, "scope");
    return RunRequestForm(kAuthFacade, request, 2517,
                          {{"username", Json::stringValue},
                           {"scope", Json::stringValue},
                           {"credential_type", Json::intValue, false, true},
                           {"credentialsToLinkTo", Json::intValue, false, true}},
                          true, [&](BaseServiceManager& client, const std::string& token) {
                              // Uses the local copy of the scope. Reading the parameter at this
                              // point would return the scope of the token and grant that one.
                              return Auth(client).SetPermissions(&request, token, scope, Parameter(request, "username"),
                                                                 IntParameter(request, "credential_type", 0));
                          });
}

// The token to encrypt is an argument, so the form is not asked for one. The buffer goes to the
// caller through data; the request form releases the same kind of buffer with std::free.
int32_t Tolmar::AuthEncryptToken(const char* token, const char* nonce, uint8_t** data, int32_t* length)
{
    FunctionCall call;
    call.accountType = kAnonymousAccount;
    call.needsToken = false;
    return RunFunctionForm(kAuthFacade, call, [&](BaseServiceManager& client, const std::string&) {
        return Auth(client).EncryptToken(nullptr, Text(token), Text(nonce), data, length);
    });
}

int32_t Tolmar::AuthEncryptToken(TolmarRequest& request)
{
    return RunRequestForm(
        kAuthFacade, request, 2518, {{"access_token", Json::stringValue}, {"nonce", Json::stringValue, true}}, false,
        [&](BaseServiceManager& client, const std::string&) {
            // Null and 0 are what the response and the free get if EncryptToken fails without
            // setting them.
            uint8_t* data = nullptr;
            int32_t length = 0;
            const int32_t result = Auth(client).EncryptToken(&request, Parameter(request, "access_token"),
                                                             Parameter(request, "nonce"), &data, &length);
            request.SetResponseBytes(length, data);
            // Freed after the response has been set, and on failure too, since the result is only
            // returned afterwards.
            std::free(data);
            return result;
        });
}

// Exchanges a refresh token for a new answer text. The call is described twice: as parameters, for
// a run that does not happen in this call, and as the function below, which uses the arguments
// directly.
int32_t Tolmar::RefreshAccessToken(std::string* text, const char* grantType, const char* refreshToken,
                                   const char* scope, bool async, RequestCallback callback, void* userData)
{
    FunctionCall call;
    // The same code as in the request form of this operation, and the refresh_token and scope
    // parameters below carry the names that form reads.
    call.requestCode = 2520;
    call.accountType = kAnonymousAccount;
    call.needsToken = false;
    call.parameters["grant_type"] = Text(grantType);
    call.parameters["refresh_token"] = Text(refreshToken);
    call.parameters["scope"] = Text(scope);
    // For an async call the caller has to keep this string alive until the request is done,
    // because only the pointer is recorded.
    call.dataOutput = text;
    call.async = async;
    call.callback = callback;
    call.userData = userData;
    return RunFunctionForm(kAuthFacade, call, [&](BaseServiceManager& client, const std::string&) {
        std::string answer;
        const int32_t result =
            Auth(client).RefreshAccessToken(nullptr, Text(refreshToken), Text(grantType), Text(scope), answer);
        // A null output is allowed, so the answer goes to a local text first. It is copied
        // whatever the result was, which replaces the caller's earlier text even on failure.
        if (text != nullptr) {
            *text = answer;
        }
        return result;
    });
}

int32_t Tolmar::RefreshAccessToken(TolmarRequest& request)
{
    return RunRequestForm(
        kAuthFacade, request, 2520, {{"refresh_token", Json::stringValue}, {"scope", Json::stringValue, true}}, false,
        [&](BaseServiceManager& client, const std::string&) {
            std::string text;
            // The grant type is fixed here, so a request supplies just the refresh token and, if
            // wanted, a scope.
            const int32_t result = Auth(client).RefreshAccessToken(&request, Parameter(request, "refresh_token"),
                                                                   "refresh_token", Parameter(request, "scope"), text);
            request.SetResponseText(text);
            return result;
        });
}

// The alias text is returned through the reference, which the client fills directly. It is the
// value to pass to AuthGetAlias later.
int32_t Tolmar::AuthCreateAlias(int32_t accountType, std::string& text)
{
    FunctionCall call;
    call.accountType = accountType;
    return RunFunctionForm(kAuthFacade, call, [&](BaseServiceManager& client, const std::string& token) {
        return Auth(client).CreateAlias(nullptr, token, text);
    });
}

int32_t Tolmar::AuthCreateAlias(TolmarRequest& request)
{
    return RunRequestForm(kAuthFacade, request, 2521, {{"alias", Json::stringValue}}, true,
                          [&](BaseServiceManager& client, const std::string& token) {
                              std::string text;
                              const int32_t result = Auth(client).CreateAlias(&request, token, text);
                              request.SetResponseText(text);
                              return result;
                          });
}

// The alias to look up goes in as a C string and may be null, which is sent as empty text; the
// answer comes back in text. A token of accountType is needed for the lookup.
int32_t Tolmar::AuthGetAlias(int32_t accountType, const char* alias, std::string& text)
{
    FunctionCall call;
    call.accountType = accountType;
    return RunFunctionForm(kAuthFacade, call, [&](BaseServiceManager& client, const std::string& token) {
        return Auth(client).GetAlias(nullptr, token, Text(alias), text);
    });
}

int32_t Tolmar::AuthGetAlias(TolmarRequest& request)
{
    return RunRequestForm(kAuthFacade, request, 2522, {{"alias", Json::stringValue}}, true,
                          [&](BaseServiceManager& client, const std::string& token) {
                              std::string text;
                              const int32_t result =
                                  Auth(client).GetAlias(&request, token, Parameter(request, "alias"), text);
                              // Set before the result is returned and without testing it, as in
                              // the other operations that answer with a text.
                              request.SetResponseText(text);
                              return result;
                          });
}

// Exists as a request only. It logs in with the approval_grant scope, while asking for an approval
// uses approval_mail, so a token obtained for one is not requested with the scope of the other.
int32_t Tolmar::AuthSetApproval(TolmarRequest& request)
{
    return RunRequestForm(AuthWithScope("approval_grant"), request, 2523, {{"type", Json::stringValue}}, true,
                          [&](BaseServiceManager& client, const std::string& token) {
                              return Auth(client).SetApproval(&request, token, Parameter(request, "type"));
                          });
}

// Names the recipient as well as the type of approval. Both are read from the request when the
// function runs, after the token step.
int32_t Tolmar::AuthRequestApproval(TolmarRequest& request)
{
    return RunRequestForm(AuthWithScope("approval_mail"), request, 2524,
                          {{"recipient", Json::stringValue}, {"type", Json::stringValue}}, true,
                          [&](BaseServiceManager& client, const std::string& token) {
                              return Auth(client).RequestApproval(&request, token, Parameter(request, "recipient"),
                                                                  Parameter(request, "type"));
                          });
}

}  // namespace tolmar
