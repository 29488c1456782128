#include "AuthOperations.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "tolmar/RequestDispatch.h"
#include "tolmar/Tolmar.h"
#include "tolmar/TolmarRequest.h"
#include "tolmar/TypedRequest.h"

namespace tolmar {

namespace {

Tolmar& Core()
{
    return *Tolmar::GetInstance();
}

// The record's inputs: a text (empty when absent or of another type) and a
// signed number.
std::string In(const TypedRequest& request, const char* name)
{
    const Json::Value& value = request.parameters[name];
    return value.isString() ? value.asString() : std::string();
}

int32_t Number(const TypedRequest& request, const char* name)
{
    const Json::Value& value = request.parameters[name];
    return value.isInt() ? value.asInt() : -1;
}

template <typename Output>
Output& OutputOr(void* pointer, Output& scratch)
{
    return pointer != nullptr ? *static_cast<Output*>(pointer) : scratch;
}

int32_t Login(TypedRequest& r)
{
    return Core().AuthLogin(In(r, "password").c_str(), In(r, "username").c_str(), Number(r, "accountType"));
}

int32_t LoginWithScope(TypedRequest& r)
{
    return Core().AuthLoginWithScope(In(r, "serviceName").c_str(), Number(r, "accountType"), false, nullptr, nullptr);
}

int32_t RetrieveAccessToken(TypedRequest& r)
{
    std::string scratch;
    return Core().AuthRetrieveAccessToken(Number(r, "accountType"), In(r, "scope").c_str(),
                                          OutputOr(r.dataOutput, scratch));
}

int32_t RetrieveAccessTokenForCredentials(TypedRequest& r)
{
    std::string scratch;
    return Core().AuthRetrieveAccessTokenForCredentials(In(r, "username").c_str(), In(r, "password").c_str(),
                                                        Number(r, "accountType"), In(r, "scope").c_str(),
                                                        OutputOr(r.dataOutput, scratch));
}

int32_t ListAccounts(TypedRequest& r)
{
    std::vector<ServiceResponse> scratch;
    return Core().AuthListAccounts(OutputOr(r.listOutput, scratch));
}

int32_t FindCredentialConflicts(TypedRequest& r)
{
    std::vector<ServiceResponse> scratch;
    return Core().AuthFindCredentialConflicts(Number(r, "accountType1"), Number(r, "accountType2"),
                                              In(r, "username2").c_str(), In(r, "password2").c_str(),
                                              OutputOr(r.listOutput, scratch));
}

int32_t GetUserInfo(TypedRequest& r)
{
    std::vector<ServiceResponse> scratch;
    return Core().AuthGetUserInfo(OutputOr(r.listOutput, scratch), Number(r, "accountType"), In(r, "username").c_str(),
                                  In(r, "password").c_str());
}

int32_t Authenticate(TypedRequest& r)
{
    return Core().AuthAuthenticate(In(r, "username").c_str(), In(r, "password").c_str(), Number(r, "credential_type"));
}

int32_t SetDeviceInfo(TypedRequest& r)
{
    return Core().AuthSetDeviceInfo(Number(r, "accountType"), In(r, "model").c_str(), In(r, "carrier").c_str(),
                                    In(r, "country").c_str(), In(r, "language").c_str());
}

int32_t CreateAccount(TypedRequest& r)
{
    return Core().AuthCreateAccount(In(r, "username").c_str(), Number(r, "credential_type"), In(r, "password").c_str(),
                                    In(r, "contact_address").c_str(), In(r, "language").c_str());
}

int32_t ChangePassword(TypedRequest& r)
{
    return Core().AuthChangePassword(Number(r, "accountType"), In(r, "new_password").c_str());
}

int32_t ChangeContactAddress(TypedRequest& r)
{
    return Core().AuthChangeContactAddress(Number(r, "accountType"), In(r, "new_contact_address").c_str());
}

int32_t ResetPassword(TypedRequest& r)
{
    return Core().AuthResetPassword(In(r, "username").c_str(), Number(r, "accountType"));
}

int32_t LinkCredential(TypedRequest& r)
{
    return Core().AuthLinkCredential(Number(r, "accountType"), In(r, "username").c_str(), In(r, "password").c_str(),
                                     Number(r, "credential_type"), In(r, "if_exists").c_str());
}

int32_t UnlinkCredential(TypedRequest& r)
{
    return Core().AuthUnlinkCredential(Number(r, "accountType"), Number(r, "credential_type"),
                                       In(r, "credential_username").c_str());
}

int32_t SetPermissions(TypedRequest& r)
{
    return Core().AuthSetPermissions(Number(r, "accountType"), In(r, "username").c_str(), Number(r, "credential_type"),
                                     In(r, "scope").c_str());
}

int32_t EncryptToken(TypedRequest& r)
{
    uint8_t* scratchData = nullptr;
    int32_t scratchLength = 0;
    uint8_t** data = r.dataOutput != nullptr ? static_cast<uint8_t**>(r.dataOutput) : &scratchData;
    int32_t* length = r.sizeOutput != nullptr ? static_cast<int32_t*>(r.sizeOutput) : &scratchLength;
    const int32_t result = Core().AuthEncryptToken(In(r, "access_token").c_str(), In(r, "nonce").c_str(), data, length);
    std::free(scratchData);
    return result;
}

int32_t RefreshAccessToken(TypedRequest& r)
{
    return Core().RefreshAccessToken(static_cast<std::string*>(r.dataOutput), In(r, "grant_type").c_str(),
                                     In(r, "refresh_token").c_str(), In(r, "scope").c_str(), false, nullptr, nullptr);
}

int32_t CreateAlias(TypedRequest& r)
{
    std::string scratch;
    return Core().AuthCreateAlias(Number(r, "accountType"), OutputOr(r.dataOutput, scratch));
}

int32_t GetAlias(TypedRequest& r)
{
    std::string scratch;
    return Core().AuthGetAlias(Number(r, "accountType"), In(r, "alias").c_str(), OutputOr(r.dataOutput, scratch));
}

struct TypedEntry {
    int32_t code;
    TypedOperation operation;
};

// Every auth code but 2510 and 2519, which name no operation.
constexpr TypedEntry kTypedOperations[] = {
    {2501, &Login},
    {2502, &LoginWithScope},
    {2503, &RetrieveAccessToken},
    {2504, &RetrieveAccessTokenForCredentials},
    {2505, &ListAccounts},
    {2506, &FindCredentialConflicts},
    {2507, &GetUserInfo},
    {2508, &Authenticate},
    {2509, &SetDeviceInfo},
    {2511, &CreateAccount},
    {2512, &ChangePassword},
    {2513, &ChangeContactAddress},
    {2514, &ResetPassword},
    {2515, &LinkCredential},
    {2516, &UnlinkCredential},
    {2517, &SetPermissions},
    {2518, &EncryptToken},
    {2520, &RefreshAccessToken},
    {2521, &CreateAlias},
    {2522, &GetAlias},
};

template <int32_t (Tolmar::*Form)(TolmarRequest&)>
int32_t RunForm(TolmarRequest& request)
{
    return (Core().*Form)(request);
}

struct HandleEntry {
    int32_t code;
    HandleOperation operation;
};

// The request forms: the function-only operations (2504 to 2507) have none.
constexpr HandleEntry kHandleOperations[] = {
    {2501, &RunForm<&Tolmar::AuthLogin>},
    {2502, &RunForm<&Tolmar::AuthLoginWithScope>},
    {2503, &RunForm<&Tolmar::AuthRetrieveAccessToken>},
    {2508, &RunForm<&Tolmar::AuthAuthenticate>},
    {2509, &RunForm<&Tolmar::AuthSetDeviceInfo>},
    {2511, &RunForm<&Tolmar::AuthCreateAccount>},
    {2512, &RunForm<&Tolmar::AuthChangePassword>},
    {2513, &RunForm<&Tolmar::AuthChangeContactAddress>},
    {2514, &RunForm<&Tolmar::AuthResetPassword>},
    {2515, &RunForm<&Tolmar::AuthLinkCredential>},
    {2516, &RunForm<&Tolmar::AuthUnlinkCredential>},
    {2517, &RunForm<&Tolmar::AuthSetPermissions>},
    {2518, &RunForm<&Tolmar::AuthEncryptToken>},
    {2520, &RunForm<&Tolmar::RefreshAccessToken>},
    {2521, &RunForm<&Tolmar::AuthCreateAlias>},
    {2522, &RunForm<&Tolmar::AuthGetAlias>},
    {2523, &RunForm<&Tolmar::AuthSetApproval>},
    {2524, &RunForm<&Tolmar::AuthRequestApproval>},
};

}  // namespace

void RegisterAuthOperations()
{
    for (const TypedEntry& entry : kTypedOperations) {
        SetTypedOperation(entry.code, entry.operation);
    }
    for (const HandleEntry& entry : kHandleOperations) {
        SetHandleOperation(entry.code, entry.operation);
    }
}

}  // namespace tolmar
