// The steps every service operation of the core shares, written once and
// parameterised by the service: function and request forms, the client made
// on first use, the login before a token is taken, and shutdown's cancel-all.

#include "tolmar/ServiceFacade.h"

#include <json/reader.h>

#include <memory>

#include "tolmar/BaseServiceManager.h"
#include "tolmar/ThreadManager.h"
#include "tolmar/ThreadManagerService.h"
#include "tolmar/Tolmar.h"
#include "tolmar/TolmarRequest.h"
#include "tolmar/TypedRequest.h"
#include "zkwebtools/LockScope.h"

namespace tolmar {

// Parses a JSON body and appends its entries to out, keeping what is already there. An array of
// three elements adds three entries, a null adds none and any other value adds one. Each new entry
// is tagged with kind. When parsing fails, out is left unchanged and kResultBadAnswer is returned.
int32_t ParseResponseEntries(std::vector<ServiceResponse>& out, const uint8_t* body, int32_t length, int32_t kind)
{
    const char* begin = reinterpret_cast<const char*>(body);
    // A null body or a negative length is treated as empty text, which keeps the begin and end
    // pointers valid for the parser.
    if (begin == nullptr || length < 0) {
        length = 0;
        begin = "";
    }
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    if (!reader->parse(begin, begin + length, &value, &errors)) {
        return Tolmar::kResultBadAnswer;
    }
    // Iterating over a null JsonCpp value visits no elements, so null can share the array branch.
    if (value.isArray() || value.isNull()) {
        for (const Json::Value& element : value) {
            out.emplace_back(element);
            out.back().type = kind;
        }
        return 0;
    }
    out.emplace_back(value);
    out.back().type = kind;
    return 0;
}

int32_t ParseResponseEntries(std::vector<ServiceResponse>& out, const std::string& body, int32_t kind)
{
    return ParseResponseEntries(out, reinterpret_cast<const uint8_t*>(body.data()), static_cast<int32_t>(body.size()),
                                kind);
}

// An empty name or "me" means the account itself, and the account type is then ignored. Any other
// name is prefixed with the account type's name and a colon.
std::string GetOwnerText(int32_t forCredentials, const std::string& forUsername)
{
    if (forUsername.empty() || forUsername == "me") {
        return "me";
    }
    return GetAccountTypeName(forCredentials) + ":" + forUsername;
}

// Returns the slot's client, or null with inside left empty when there is none. The caller has to
// keep inside alive for as long as it uses the client.
BaseServiceManager* Tolmar::EnterClient(int32_t slot, std::optional<BaseServiceManager::CallerScope>& inside)
{
    // Counted in under the facade lock that teardown deletes the client
    // under, so the client outlives the caller's use of it.
    const zkwebtools::LockScope facade(GetServiceMutex(slot));
    BaseServiceManager* client = mClients[static_cast<size_t>(slot)];
    if (client != nullptr) {
        inside.emplace(*client);
    }
    return client;
}

// Makes the service's client if the slot has none yet and returns 0 if one already exists. The
// slot lock is held from that check to the end, so two threads cannot both create a client for the
// same slot.
int32_t Tolmar::CreateServiceClient(const ServiceFacade& service)
{
    if (!IsInitialized()) {
        return kResultNotInitialized;
    }
    const zkwebtools::LockScope slot(&mSlotLocks[static_cast<size_t>(service.slot)]);
    if (GetClient(service.slot) != nullptr) {
        return 0;
    }
    std::string address;
    // The address is looked up before the facade lock is taken. CancelServiceRequests needs that
    // lock to cancel a lookup in progress, so holding it here would make the cancel wait for the
    // lookup.
    const bool located = GetServiceUrl(nullptr, nullptr, service.serviceName, &address, false) == 0 && !address.empty();
    std::string clientId;
    {
        // The client id is copied in its own scope, so the core lock is released before the facade
        // lock is taken.
        const zkwebtools::LockScope lock(&mCoreLock);
        clientId = mClientId;
    }
    const zkwebtools::LockScope facade(GetServiceMutex(service.slot));
    if (!located) {
        return kResultServiceNotStarted;
    }
    BaseServiceManager* client = service.makeClient(clientId, address);
    if (client == nullptr) {
        return kResultServiceNotStarted;
    }
    // From here on EnterClient can hand the client out.
    mClients[static_cast<size_t>(service.slot)] = client;
    return 0;
}

int32_t Tolmar::StartService(const ServiceFacade& service, int32_t accountType)
{
    const int32_t created = CreateServiceClient(service);
    if (created != 0) {
        return created;
    }
    return AuthLoginWithScope(service.scope, accountType, false, nullptr, nullptr);
}

int32_t Tolmar::StartService(const ServiceFacade& service, TolmarRequest& request)
{
    if (!IsInitialized()) {
        request.SetResult(kResultNotInitialized);
        return kResultNotInitialized;
    }
    int32_t result = CreateServiceClient(service);
    if (result != 0) {
        return result;
    }
    // The login works on its own copy, which is released whether or not the login succeeds.
    TolmarRequest login(request);
    result = AuthLoginWithScope(login);
    login.Release();
    return result;
}

// Differs from GetServiceRequestToken in one case: when the core is not initialised, the error is
// also stored in the request.
int32_t Tolmar::GetCallerRequestToken(const ServiceFacade& service, TolmarRequest& request, std::string& token)
{
    if (!IsInitialized()) {
        request.SetResult(kResultNotInitialized);
        return kResultNotInitialized;
    }
    return GetServiceRequestToken(service, request, token);
}

// Takes the request from account type to access token in a fixed order: check the account type,
// set the scope, make the client, log in, copy the token. The first step that fails ends it, and
// token is filled in by the last one.
int32_t Tolmar::GetServiceRequestToken(const ServiceFacade& service, TolmarRequest& request, std::string& token)
{
    if (!IsInitialized()) {
        return kResultNotInitialized;
    }
    if (request.ValidateParameter("accountType", Json::intValue) != 0) {
        return request.GetResult();
    }
    // The login below receives just the request, so the scope has to be among its parameters
    // before the copy is made.
    request.SetParameter("scope", service.scope);
    int32_t result = CreateServiceClient(service);
    if (result != 0) {
        return result;
    }
    {
        // The login runs on a copy, as a queued copy would; both share the
        // request's parameters and result.
        TolmarRequest login(request);
        result = AuthLoginWithScope(login);
        login.Release();
    }
    if (result != 0) {
        return result;
    }
    // A missing token ends the operation here rather than sending a
    // placeholder in its place.
    return AuthCopyAccessToken(request.Parameters()["accountType"].asInt(), token);
}

// Cancels the service's queued entries and then the requests its client holds. The facade lock is
// kept throughout, so teardown cannot delete the client in between.
int32_t Tolmar::CancelServiceRequests(const ServiceFacade& service)
{
    if (!IsInitialized()) {
        return kResultNotInitialized;
    }
    const zkwebtools::LockScope facade(GetServiceMutex(service.slot));
    BaseServiceManager* client = mClients[static_cast<size_t>(service.slot)];
    if (client == nullptr) {
        // The client may be waiting for its address.
        BaseServiceManager* locator = mClients[kLocatorSlot];
        if (locator != nullptr) {
            locator->CancelRequestsWithCode(service.locateCode);
        }
        return 0;
    }
    {
        // The queue lock covers just this block and is released before the client is asked to
        // cancel its own requests.
        const zkwebtools::LockScope queues(&mThreadManager->GetMutex());
        mThreadManager->GetQueue(service.slot).CancelAll();
    }
    return client->CancelAllRequests();
}

// Runs an operation called with plain arguments. Texts and account type are checked first, so a
// bad call fails at once even when it is asynchronous. It is then either queued or carried out on
// the calling thread.
int32_t Tolmar::RunFunctionForm(const ServiceFacade& service, const FunctionCall& call, const ServiceSend& send)
{
    if (!IsInitialized()) {
        return kResultNotInitialized;
    }
    for (const std::string& text : call.requiredTexts) {
        if (text.empty()) {
            return kResultMissingParameter;
        }
    }
    if (!IsAccountType(call.accountType)) {
        return kResultMissingParameter;
    }
    const int32_t allowed = CheckAccountType(call.accountType);
    if (allowed != 0) {
        return allowed;
    }
    // The send function is not stored in the queued request. RunTypedRequest later finds the work
    // through requestCode, so that code needs a registered operation.
    if (call.async) {
        auto* request = new TypedRequest();
        request->requestCode = call.requestCode;
        request->callback = call.callback;
        request->userData = call.userData;
        request->parameters = call.parameters;
        request->listOutput = call.listOutput;
        request->secondOutput = call.secondOutput;
        request->dataOutput = call.dataOutput;
        request->sizeOutput = call.sizeOutput;
        return mThreadManager->AddTypedRequest(request);
    }
    // StartService also logs in, which has to succeed before a token can be copied; calls without
    // a token just need the client.
    int32_t result = call.needsToken ? StartService(service, call.accountType) : CreateServiceClient(service);
    if (result != 0) {
        return result;
    }
    std::string token;
    if (call.needsToken) {
        result = AuthCopyAccessToken(call.accountType, token);
        if (result != 0) {
            return result;
        }
    }
    // Declared outside EnterClient so that the caller scope lasts until send has returned.
    std::optional<BaseServiceManager::CallerScope> inside;
    BaseServiceManager* client = EnterClient(service.slot, inside);
    if (client == nullptr) {
        return kResultServiceNotStarted;
    }
    return send(*client, token);
}

int32_t Tolmar::RunRequestForm(const ServiceFacade& service, TolmarRequest& request, int32_t requestCode,
                               std::initializer_list<RequestParameter> parameters, bool needsToken,
                               const ServiceSend& send)
{
    return RunRequestForm(service, request, requestCode, std::vector<RequestParameter>(parameters), needsToken, send);
}

// Runs an operation whose arguments sit in a request: checks them against the parameter list, then
// queues the request or sends it directly. On the direct path the final result is both stored in
// the request and returned.
int32_t Tolmar::RunRequestForm(const ServiceFacade& service, TolmarRequest& request, int32_t requestCode,
                               const std::vector<RequestParameter>& parameters, bool needsToken,
                               const ServiceSend& send)
{
    if (!IsInitialized()) {
        request.SetResult(kResultNotInitialized);
        return kResultNotInitialized;
    }
    // Every parameter is checked before the valid flag is looked at.
    const Json::Value& values = request.Parameters();
    for (const RequestParameter& parameter : parameters) {
        // An optional parameter that is absent or null is skipped; one that is present gets the
        // same checks as a required one.
        if (parameter.optional &&
            (!values.isObject() || !values.isMember(parameter.name) || values[parameter.name].isNull())) {
            continue;
        }
        // The type is validated before the value is read, because JsonCpp's asInt throws on a
        // value such as a string.
        if (request.ValidateParameter(parameter.name, parameter.type) != 0) {
            continue;
        }
        const Json::Value& value = values[parameter.name];
        // A negative upperBound means no range check. With an upperBound of 100, values 0 to 100
        // pass while -1 and 101 are refused.
        const bool refused = (parameter.accountType && !IsAccountType(value.asInt())) ||
                             (parameter.nonEmpty && value.isString() && value.asString().empty()) ||
                             (parameter.upperBound >= 0 && (value.asInt() < 0 || value.asInt() > parameter.upperBound));
        if (refused) {
            request.Invalidate();
        }
    }
    if (!request.IsValid()) {
        return request.GetResult();
    }
    // Queued before any client or login work, so that work happens when the request is run.
    // RunRequestByCode uses the code set here and clears the async flag, which takes the second
    // pass beyond this branch.
    if (request.IsAsync()) {
        request.SetRequestCode(requestCode);
        return mThreadManager->AddRequest(request);
    }
    int32_t result = CreateServiceClient(service);
    std::string token;
    if (result == 0 && needsToken) {
        // This calls CreateServiceClient again, which returns 0 early because the client now
        // exists.
        result = GetServiceRequestToken(service, request, token);
    }
    if (result == 0) {
        std::optional<BaseServiceManager::CallerScope> inside;
        BaseServiceManager* client = EnterClient(service.slot, inside);
        result = client != nullptr ? send(*client, token) : static_cast<int32_t>(kResultServiceNotStarted);
    }
    // Reached on failure as well, so client, login and token errors are also stored in the
    // request.
    request.SetResult(result);
    return result;
}

}  // namespace tolmar
