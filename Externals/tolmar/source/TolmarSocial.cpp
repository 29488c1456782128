// The social service's operations. Both forms of each run from its row of
// the social operation table through the shared function and request forms:
// the function forms put their typed arguments under the request form's
// parameter names, so one REST step and one set of checks serves both.

#include <cstdlib>
#include <memory>

#include <json/reader.h>

#include "SocialOperations.h"
#include "tolmar/Pellam.h"
#include "tolmar/SocialOperation.h"
#include "tolmar/Tolmar.h"
#include "tolmar/TolmarRequest.h"

namespace tolmar {

namespace {

// The factory stored in kSocialFacade. It returns a new Pellam through its base pointer, and both
// run functions below cast the client they are given back to Pellam, so a facade that made another
// type would break those casts.
BaseServiceManager* MakeSocialClient(const std::string& clientId, const std::string& address)
{
    return new Pellam(clientId, address);
}

// The social service logging in with another of its scopes.
ServiceFacade SocialWithScope(const char* scope)
{
    // A copy is changed, so the shared constant keeps its own scope while the slot, the locate
    // code and the factory stay the same for each scope. The scope may be null here: rows that do
    // not log in pass a null one.
    ServiceFacade facade = Tolmar::kSocialFacade;
    facade.scope = scope;
    return facade;
}

// A std::string must not be built from a null pointer, so null becomes empty text. From here on
// null and "" are the same argument, and both are refused where the row marks the parameter
// nonEmpty.
std::string SocialInput(const char* text)
{
    return text != nullptr ? text : "";
}

// The lookup result is dereferenced at once, so the code must have a row in the table. The callers
// in this file pass fixed codes from 4001 to 4040; a new code needs its row before it is used
// here.
const SocialOperation& SocialRow(int32_t code)
{
    return *FindSocialOperation(code);
}

// What neither form may send: an empty identifier that a path is built
// from, which would address another operation's resource, or an
// enumeration outside its list.
bool IsRefusedSocialArgument(const SocialOperation& operation, const Json::Value& arguments)
{
    // The row's parameter list drives the checks, so an argument stored under a name the row does
    // not declare goes through unchecked.
    for (const RequestParameter& parameter : operation.parameters) {
        // An absent parameter is not a refusal here. Only a value that was given can be empty or
        // out of range.
        if (!arguments.isMember(parameter.name)) {
            continue;
        }
        const Json::Value& value = arguments[parameter.name];
        // The type test comes first because JsonCpp raises an error when asString is called on an
        // object or array.
        if (parameter.nonEmpty && value.isString() && value.asString().empty()) {
            return true;
        }
        // A negative upperBound means the parameter has no limit. With an upperBound of 3, the
        // values 0 and 3 pass while -1 and 4 are refused. The isInt test keeps asInt away from
        // values it cannot convert.
        if (parameter.upperBound >= 0 && value.isInt() && (value.asInt() < 0 || value.asInt() > parameter.upperBound)) {
            return true;
        }
    }
    return false;
}

// The function form of a single-object read: the whole body as one entry,
// whatever JSON value it is; -12 when it is none.
int32_t AppendSocialObject(std::vector<ServiceResponse>* out, const uint8_t* body, int32_t length, int32_t kind)
{
    // A null body becomes an empty range whatever the length says: both pointers then come from
    // the same empty literal. The parser finds no value in it, so the function returns
    // kResultBadAnswer.
    const char* begin = body != nullptr ? reinterpret_cast<const char*>(body) : "";
    const char* end = body != nullptr ? begin + length : begin;
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    // newCharReader returns a heap object that the caller has to delete; the smart pointer does so
    // on both return paths.
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    // The parse runs even when out is null, so a caller that wants no entry still learns that the
    // answer was unreadable.
    if (!reader->parse(begin, end, &value, &errors)) {
        return Tolmar::kResultBadAnswer;
    }
    // The entry goes behind whatever the list already holds, and the list is touched only after a
    // successful parse.
    if (out != nullptr) {
        out->emplace_back(value);
        out->back().type = kind;
    }
    return 0;
}

// A function form's arguments under the request form's names.
class SocialCall {
public:
    // Picks the row first, because Target and Self need it to know the parameter name. Each setter
    // returns the object itself, so a whole call can be one chain on a temporary, which lives
    // until the Run at its end has returned.
    explicit SocialCall(int32_t code) : mOperation(SocialRow(code)) {}

    // A null value is stored as empty text and not left out, so the nonEmpty check in
    // IsRefusedSocialArgument still sees it.
    SocialCall& Text(const char* name, const char* value)
    {
        mArguments[name] = SocialInput(value);
        return *this;
    }
    // Stored as a JSON integer, the type on which the row's upperBound check works.
    SocialCall& Signed(const char* name, int32_t value)
    {
        mArguments[name] = value;
        return *this;
    }
    // Stored as an unsigned JSON number, so a value above 2147483647 keeps its size and does not
    // turn negative.
    SocialCall& Unsigned(const char* name, uint32_t value)
    {
        mArguments[name] = value;
        return *this;
    }
    // Stored as a JSON boolean, which is neither a string nor an integer to JsonCpp, so the
    // argument check never refuses a flag.
    SocialCall& Flag(const char* name, bool value)
    {
        mArguments[name] = value;
        return *this;
    }
    // Stores the other account's text under the parameter name the row gives. How the type and
    // username are joined depends on the row's target rule, applied by MakeSocialCredential.
    SocialCall& Target(int32_t accountType, const char* username)
    {
        mArguments[mOperation.targetParameter] = MakeSocialCredential(mOperation, accountType, SocialInput(username));
        return *this;
    }
    // The caller's own account.
    SocialCall& Self()
    {
        // This does not go through MakeSocialCredential, so the text is "me" whatever target rule
        // the row has.
        mArguments[mOperation.targetParameter] = "me";
        return *this;
    }
    // Keeps only the pointer, so the caller's map must live until Run has returned. Null means
    // there are no extra fields.
    SocialCall& Fields(const Tolmar::SocialFields* fields)
    {
        mFields = fields;
        return *this;
    }
    // Ends the chain and makes the call. The data and size pointers are passed as null, so a row
    // that answers with bytes would have its body dropped; SocialGetUrl therefore calls
    // RunSocialFunctionForm itself. Operations that answer with just a code leave outList null.
    int32_t Run(int32_t accountType, std::vector<ServiceResponse>* outList = nullptr)
    {
        return RunSocialFunctionForm(mOperation, accountType, mArguments, mFields, outList, nullptr, nullptr);
    }

private:
    // A reference into the operation table, not a copy, so the row must outlive the call object.
    const SocialOperation& mOperation;
    Json::Value mArguments{Json::objectValue};
    const Tolmar::SocialFields* mFields = nullptr;
};

}  // namespace

// Turns an account type and username into the text that names an account. If the type's name were
// "T", the username "ann" would give "T:ann" under kCredential, and an empty username would give
// "me" under kSelfWhenEmpty.
std::string MakeSocialCredential(const SocialOperation& operation, int32_t targetAccountType,
                                 const std::string& targetUsername)
{
    switch (operation.target) {
    case SocialTarget::kOwner:
        // The owner rule leaves the text to GetOwnerText, which the storage function forms also
        // use for their owner.
        return GetOwnerText(targetAccountType, targetUsername);
    case SocialTarget::kSelfWhenEmpty:
        // Only the username decides this. The account type is ignored when the username is empty,
        // and a username that is given leaves the switch for the usual joined text.
        if (targetUsername.empty()) {
            return "me";
        }
        break;
    case SocialTarget::kNone:
    case SocialTarget::kCredential:
        break;
    }
    return GetAccountTypeName(targetAccountType) + ":" + targetUsername;
}

// Runs a row for a caller that holds a TolmarRequest. The shared request form receives the row's
// parameter list and the login choice; the step given to it sends the call and stores the answer
// on the request before returning the code.
int32_t RunSocialRequestForm(const SocialOperation& operation, TolmarRequest& request)
{
    // A null requestScope marks an operation that needs no login. The same null still goes into
    // the facade copy, and logsIn tells the shared form not to use it.
    const bool logsIn = operation.requestScope != nullptr;
    return Tolmar::GetInstance()->RunRequestForm(
        SocialWithScope(operation.requestScope), request, operation.code, operation.parameters, logsIn,
        [&](BaseServiceManager& client, const std::string& token) {
            // Additional fields on the request are handed on only when the row allows them.
            // Otherwise the arguments get a null pointer and the fields stay behind.
            const SocialArguments arguments(request.Parameters(),
                                            operation.extraFields ? &request.AdditionalFields() : nullptr);
            // A row that answers with only a code passes null output pointers to send, and body
            // then stays null down to the free below.
            const bool wantsBody = operation.answer != SocialAnswer::kCode;
            uint8_t* body = nullptr;
            int32_t length = 0;
            // The request pointer is passed along here, while the function form passes null in its
            // place. That is the difference between the two forms in this step.
            int32_t result = operation.send(static_cast<Pellam&>(client), &request, token, arguments,
                                            wantsBody ? &body : nullptr, wantsBody ? &length : nullptr);
            // Bytes are set whatever the result is. If send filled nothing in, the request gets a
            // null pointer with length 0.
            if (operation.answer == SocialAnswer::kBytes) {
                request.SetResponseBytes(length, body);
            } else if (wantsBody) {
                // The list is the response whatever the result, empty after a failure.
                std::vector<ServiceResponse> entries;
                // The body is read as entries only after a successful exchange, and a failed read
                // then replaces the result. Rows with an object answer come this way too, while
                // their function form uses AppendSocialObject.
                if (result == 0) {
                    result = ParseResponseEntries(entries, body, length, operation.requestKind);
                }
                request.SetResponseList(entries);
            }
            // Comes last because both branches above still read the buffer. Freeing null does
            // nothing, so code-only rows need no test.
            std::free(body);
            return result;
        });
}

// Runs a row for a caller with typed arguments. The order is fixed: clear the outputs, test that
// the library is initialized, check the arguments, then let the shared function form log in and
// send. An uninitialized library is therefore reported even when an argument is bad as well.
int32_t RunSocialFunctionForm(const SocialOperation& operation, int32_t accountType, const Json::Value& arguments,
                              const std::map<std::string, std::string>* extraFields,
                              std::vector<ServiceResponse>* outList, uint8_t** data, int32_t* size)
{
    // Done before the first return, so a caller that passed both pointers finds null and 0 after
    // an early failure and not old values.
    if (data != nullptr && size != nullptr) {
        *data = nullptr;
        *size = 0;
    }
    if (!Tolmar::IsInitialized()) {
        return Tolmar::kResultNotInitialized;
    }
    // A refused argument ends the call before the shared form is entered, so it costs neither a
    // login nor an exchange.
    if (IsRefusedSocialArgument(operation, arguments)) {
        return Tolmar::kResultMissingParameter;
    }
    // The function form has a scope of its own, separate from requestScope, so a row can log in
    // for one form and not for the other. A null scope means no token is asked for.
    const bool logsIn = operation.functionScope != nullptr;
    FunctionCall call;
    call.requestCode = operation.code;
    // The plain URL read speaks for no account.
    call.accountType = logsIn ? accountType : Tolmar::kAnonymousAccount;
    call.needsToken = logsIn;
    // The step refers to the caller's arguments, extra fields and output pointers, often held by a
    // temporary SocialCall, so it has to finish before this function returns.
    return Tolmar::GetInstance()->RunFunctionForm(
        SocialWithScope(operation.functionScope), call, [&](BaseServiceManager& client, const std::string& token) {
            const SocialArguments values(arguments, extraFields);
            const bool wantsBody = operation.answer != SocialAnswer::kCode;
            uint8_t* body = nullptr;
            int32_t length = 0;
            int32_t result = operation.send(static_cast<Pellam&>(client), nullptr, token, values,
                                            wantsBody ? &body : nullptr, wantsBody ? &length : nullptr);
            switch (operation.answer) {
            case SocialAnswer::kCode:
                break;
            case SocialAnswer::kList:
                // A body that is not JSON adds nothing; the call's result stands.
                if (result == 0 && outList != nullptr) {
                    // The parse result is dropped here, whereas the request form returns it. The
                    // same unreadable body can thus give 0 here and an error there.
                    ParseResponseEntries(*outList, body, length, operation.functionKind);
                }
                break;
            case SocialAnswer::kObject:
                if (result == 0) {
                    // Unlike the list case, an unreadable body replaces the result. outList may be
                    // null, and then the body is only checked.
                    result = AppendSocialObject(outList, body, length, operation.functionKind);
                }
                break;
            case SocialAnswer::kBytes:
                // Ownership of the buffer moves to the caller, who must release it with std::free.
                // Setting body to null keeps the free below from releasing it too. If either
                // pointer is missing, the buffer stays here and is freed.
                if (data != nullptr && size != nullptr) {
                    *data = body;
                    *size = length;
                    body = nullptr;
                }
                break;
            }
            std::free(body);
            return result;
        });
}

// The shared description of the social service. SocialWithScope copies it for each operation, so a
// change to the slot, locate code or factory here reaches the logins with other scopes as well.
const ServiceFacade Tolmar::kSocialFacade = {"social", kSocialSlot, kSocialLocateCode, "social", &MakeSocialClient};

int32_t Tolmar::SocialCreateClient()
{
    return CreateServiceClient(kSocialFacade);
}

// The caller chooses the scope here, while the request form below uses the one in kSocialFacade.
int32_t Tolmar::StartSocialService(int32_t accountType, const char* scope)
{
    return StartService(SocialWithScope(scope), accountType);
}

int32_t Tolmar::StartSocialService(TolmarRequest& request)
{
    return StartService(kSocialFacade, request);
}

// The scope applies to this one token request, and the text is returned through the token argument
// beside the result code.
int32_t Tolmar::GetSocialRequestToken(TolmarRequest& request, const char* scope, std::string& token)
{
    return GetCallerRequestToken(SocialWithScope(scope), request, token);
}

int32_t Tolmar::SocialCancelAllRequests()
{
    return CancelServiceRequests(kSocialFacade);
}

// The request forms: each runs its row.
#define SOCIAL_REQUEST_FORMS(X) \
    X(AddConnection, 4001)      \
    X(RemoveConnection, 4002)   \
    X(CheckConnection, 4003)    \
    X(ImportConnections, 4004)  \
    X(ImportAccount, 4005)      \
    X(GetConnections, 4006)     \
    X(GetRequests, 4007)        \
    X(GetSentRequests, 4008)    \
    X(CancelSentRequest, 4009)  \
    X(AcceptRequest, 4010)      \
    X(RejectRequest, 4011)      \
    X(IgnoreRequest, 4012)      \
    X(UpdateAccount, 4013)      \
    X(GetAccount, 4014)         \
    X(SetStatusLine, 4015)      \
    X(CreateGroup, 4016)        \
    X(UpdateGroup, 4017)        \
    X(DeleteGroup, 4018)        \
    X(GetGroup, 4019)           \
    X(SearchGroups, 4020)       \
    X(GetGroupMember, 4021)     \
    X(UpdateGroupMember, 4024)  \
    X(GetGroupMembers, 4025)    \
    X(CreateEvent, 4026)        \
    X(UpdateEvent, 4027)        \
    X(DeleteEvent, 4028)        \
    X(GetEvent, 4029)           \
    X(SearchEvents, 4030)       \
    X(SetEventTournament, 4031) \
    X(AddEventAwards, 4032)     \
    X(DeleteEventAwards, 4033)  \
    X(PostToWall, 4034)         \
    X(GetWall, 4035)            \
    X(GetFeed, 4036)            \
    X(AwardTrophy, 4037)        \
    X(GetTrophies, 4038)        \
    X(VoteActivity, 4039)       \
    X(GetUrl, 4040)

// Defines one member function for each list entry: X(GetUrl, 4040) becomes
// Tolmar::SocialGetUrl(TolmarRequest&), which runs SocialRow(4040). A new entry also needs its
// table row and a declaration in Tolmar. The list goes from 4021 to 4024; codes 4022 and 4023
// belong to the member function forms further down.
#define SOCIAL_REQUEST_FORM(name, code)                        \
    int32_t Tolmar::Social##name(TolmarRequest& request)       \
    {                                                          \
        return RunSocialRequestForm(SocialRow(code), request); \
    }
SOCIAL_REQUEST_FORMS(SOCIAL_REQUEST_FORM)
#undef SOCIAL_REQUEST_FORM
#undef SOCIAL_REQUEST_FORMS

int32_t Tolmar::SocialAddConnection(int32_t accountType, int32_t connectionType, int32_t targetAccountType,
                                    const char* targetUsername, const char* requesterCredential)
{
    // The pattern of the function forms below: each argument is stored under the name the row
    // expects, then Run sends it. The setters may come in any order because the values are looked
    // up by name, but the spelling has to match the row.
    return SocialCall(4001)
        .Signed("connection_type", connectionType)
        .Target(targetAccountType, targetUsername)
        .Text("requester_credential", requesterCredential)
        .Run(accountType);
}

int32_t Tolmar::SocialRemoveConnection(int32_t accountType, int32_t targetAccountType, const char* targetUsername,
                                       int32_t connectionType)
{
    return SocialCall(4002)
        .Target(targetAccountType, targetUsername)
        .Signed("connection_type", connectionType)
        .Run(accountType);
}

// There is no output list, so the answer reaches the caller through the result code alone.
int32_t Tolmar::SocialCheckConnection(int32_t accountType, int32_t targetAccountType, const char* targetUsername,
                                      int32_t connectionType)
{
    return SocialCall(4003)
        .Signed("connection_type", connectionType)
        .Target(targetAccountType, targetUsername)
        .Run(accountType);
}

// The target parameter holds the account to import from, not the one that receives the
// connections; accountType is the account that makes the call.
int32_t Tolmar::SocialImportConnections(int32_t accountType, std::vector<ServiceResponse>& outList,
                                        int32_t fromAccountType, const char* fromUsername, const char* secret,
                                        int32_t connectionType)
{
    return SocialCall(4004)
        .Target(fromAccountType, fromUsername)
        .Text("secret", secret)
        .Signed("connection_type", connectionType)
        .Run(accountType, &outList);
}

// The kind of import is a text here, whereas SocialImportConnections takes a numeric connection
// type.
int32_t Tolmar::SocialImportAccount(int32_t accountType, std::vector<ServiceResponse>& outList, int32_t fromAccountType,
                                    const char* fromUsername, const char* secret, const char* importType)
{
    return SocialCall(4005)
        .Target(fromAccountType, fromUsername)
        .Text("secret", secret)
        .Text("import_type", importType)
        .Run(accountType, &outList);
}

// All the filters are put into the arguments even when they are 0, false or null, and no default
// is filled in at this point. A null game becomes empty text.
int32_t Tolmar::SocialGetConnections(int32_t accountType, std::vector<ServiceResponse>& outList, int32_t connectionType,
                                     const char* game, uint32_t limit, uint32_t offset, bool online,
                                     uint32_t secondsSinceLastLogin)
{
    return SocialCall(4006)
        .Signed("connection_type", connectionType)
        .Text("game", game)
        .Unsigned("limit", limit)
        .Unsigned("offset", offset)
        .Unsigned("seconds_since_last_login", secondsSinceLastLogin)
        .Flag("online", online)
        .Run(accountType, &outList);
}

int32_t Tolmar::SocialGetRequests(int32_t accountType, std::vector<ServiceResponse>& outList, int32_t requestType,
                                  uint32_t limit, uint32_t offset, const char* status)
{
    return SocialCall(4007)
        .Signed("request_type", requestType)
        .Unsigned("limit", limit)
        .Text("status", status)
        .Unsigned("offset", offset)
        .Run(accountType, &outList);
}

// Takes the same paging as SocialGetRequests but has no status filter.
int32_t Tolmar::SocialGetSentRequests(int32_t accountType, std::vector<ServiceResponse>& outList, int32_t requestType,
                                      uint32_t limit, uint32_t offset)
{
    return SocialCall(4008)
        .Signed("request_type", requestType)
        .Unsigned("limit", limit)
        .Unsigned("offset", offset)
        .Run(accountType, &outList);
}

// This form and the accept, reject and ignore forms differ only in their code: 4009, 4010, 4011
// and 4012, each with the one request_id.
int32_t Tolmar::SocialCancelSentRequest(int32_t accountType, const char* requestId)
{
    return SocialCall(4009).Text("request_id", requestId).Run(accountType);
}

int32_t Tolmar::SocialAcceptRequest(int32_t accountType, const char* requestId)
{
    return SocialCall(4010).Text("request_id", requestId).Run(accountType);
}

int32_t Tolmar::SocialRejectRequest(int32_t accountType, const char* requestId)
{
    return SocialCall(4011).Text("request_id", requestId).Run(accountType);
}

int32_t Tolmar::SocialIgnoreRequest(int32_t accountType, const char* requestId)
{
    return SocialCall(4012).Text("request_id", requestId).Run(accountType);
}

// The display name travels under "username". All three texts are stored, so a null language is an
// empty one and not a field left out.
int32_t Tolmar::SocialUpdateAccount(int32_t accountType, const char* displayName, const char* language,
                                    const char* country)
{
    return SocialCall(4013)
        .Text("username", displayName)
        .Text("language", language)
        .Text("country", country)
        .Run(accountType);
}

// What an empty username means is decided by the target rule in row 4014, not here.
int32_t Tolmar::SocialGetAccount(int32_t accountType, std::vector<ServiceResponse>& outList, int32_t targetAccountType,
                                 const char* targetUsername)
{
    return SocialCall(4014).Target(targetAccountType, targetUsername).Run(accountType, &outList);
}

int32_t Tolmar::SocialSetStatusLine(int32_t accountType, const char* statusLine)
{
    return SocialCall(4015).Text("status_line", statusLine).Run(accountType);
}

// The extra fields are read through the caller's pointer during Run, so the map need only live as
// long as this call; null adds none.
int32_t Tolmar::SocialCreateGroup(int32_t accountType, std::vector<ServiceResponse>& outList, const char* name,
                                  const char* category, const char* description, uint32_t memberLimit,
                                  const char* groupId, int32_t membership, const SocialFields* additionalFields)
{
    return SocialCall(4016)
        .Text("name", name)
        .Text("category", category)
        .Text("description", description)
        .Unsigned("member_limit", memberLimit)
        .Text("group_id", groupId)
        .Signed("membership", membership)
        .Fields(additionalFields)
        .Run(accountType, &outList);
}

// Takes the same arguments as SocialCreateGroup. Null texts are stored as empty ones, so a caller
// who wants to keep a description should pass it again.
int32_t Tolmar::SocialUpdateGroup(int32_t accountType, std::vector<ServiceResponse>& outList, const char* name,
                                  const char* category, const char* description, uint32_t memberLimit,
                                  const char* groupId, int32_t membership, const SocialFields* additionalFields)
{
    return SocialCall(4017)
        .Text("name", name)
        .Text("category", category)
        .Text("description", description)
        .Unsigned("member_limit", memberLimit)
        .Text("group_id", groupId)
        .Signed("membership", membership)
        .Fields(additionalFields)
        .Run(accountType, &outList);
}

int32_t Tolmar::SocialDeleteGroup(int32_t accountType, const char* groupId)
{
    return SocialCall(4018).Text("group_id", groupId).Run(accountType);
}

int32_t Tolmar::SocialGetGroup(int32_t accountType, std::vector<ServiceResponse>& outList, const char* groupId)
{
    return SocialCall(4019).Text("group_id", groupId).Run(accountType, &outList);
}

int32_t Tolmar::SocialSearchGroups(int32_t accountType, std::vector<ServiceResponse>& outList, const char* category,
                                   const char* keywords, uint32_t limit, uint32_t offset)
{
    return SocialCall(4020)
        .Text("keywords", keywords)
        .Unsigned("limit", limit)
        .Text("category", category)
        .Unsigned("offset", offset)
        .Run(accountType, &outList);
}

int32_t Tolmar::SocialGetGroupMember(int32_t accountType, std::vector<ServiceResponse>& outList, const char* groupId,
                                     int32_t targetAccountType, const char* targetUsername)
{
    return SocialCall(4021)
        .Text("group_id", groupId)
        .Target(targetAccountType, targetUsername)
        .Run(accountType, &outList);
}

// Names the member by account type and username. The shorter overload below runs the same code
// 4022 for the caller's own account.
int32_t Tolmar::SocialAddGroupMember(int32_t accountType, const char* groupId, int32_t targetAccountType,
                                     const char* targetUsername)
{
    return SocialCall(4022).Text("group_id", groupId).Target(targetAccountType, targetUsername).Run(accountType);
}

// With the group "g1" the arguments are group_id "g1" and "me" under the row's target parameter.
int32_t Tolmar::SocialAddGroupMember(int32_t accountType, const char* groupId)
{
    return SocialCall(4022).Text("group_id", groupId).Self().Run(accountType);
}

int32_t Tolmar::SocialRemoveGroupMember(int32_t accountType, const char* groupId, int32_t targetAccountType,
                                        const char* targetUsername)
{
    return SocialCall(4023).Text("group_id", groupId).Target(targetAccountType, targetUsername).Run(accountType);
}

// The same pairing as for adding: code 4023 with "me" in place of a named account.
int32_t Tolmar::SocialRemoveGroupMember(int32_t accountType, const char* groupId)
{
    return SocialCall(4023).Text("group_id", groupId).Self().Run(accountType);
}

int32_t Tolmar::SocialUpdateGroupMember(int32_t accountType, const char* groupId, int32_t targetAccountType,
                                        const char* targetUsername, const SocialFields* additionalFields)
{
    return SocialCall(4024)
        .Text("group_id", groupId)
        .Target(targetAccountType, targetUsername)
        .Fields(additionalFields)
        .Run(accountType);
}

int32_t Tolmar::SocialGetGroupMembers(int32_t accountType, std::vector<ServiceResponse>& outList, const char* groupId,
                                      uint32_t limit, uint32_t offset)
{
    return SocialCall(4025)
        .Text("group_id", groupId)
        .Unsigned("limit", limit)
        .Unsigned("offset", offset)
        .Run(accountType, &outList);
}

// The dates are passed as the texts the caller gives; this function neither parses nor compares
// them.
int32_t Tolmar::SocialCreateEvent(int32_t accountType, std::vector<ServiceResponse>& outList, const char* name,
                                  const char* description, const char* category, const char* startDate,
                                  const char* endDate, const char* groupId, const SocialFields* additionalFields)
{
    return SocialCall(4026)
        .Text("name", name)
        .Text("description", description)
        .Text("category", category)
        .Text("start_date", startDate)
        .Text("end_date", endDate)
        .Text("group_id", groupId)
        .Fields(additionalFields)
        .Run(accountType, &outList);
}

int32_t Tolmar::SocialUpdateEvent(int32_t accountType, std::vector<ServiceResponse>& outList, const char* eventId,
                                  const char* name, const char* description, const char* category,
                                  const char* startDate, const char* endDate, const char* groupId,
                                  const SocialFields* additionalFields)
{
    return SocialCall(4027)
        .Text("name", name)
        .Text("description", description)
        .Text("category", category)
        .Text("start_date", startDate)
        .Text("end_date", endDate)
        .Text("group_id", groupId)
        .Text("event_id", eventId)
        .Fields(additionalFields)
        .Run(accountType, &outList);
}

int32_t Tolmar::SocialDeleteEvent(int32_t accountType, const char* eventId)
{
    return SocialCall(4028).Text("event_id", eventId).Run(accountType);
}

int32_t Tolmar::SocialGetEvent(int32_t accountType, std::vector<ServiceResponse>& outList, const char* eventId)
{
    // The name is "eventId" here and in SocialSetEventTournament, but "event_id" in the update,
    // delete and award forms. The name has to match the row, so the spellings are not
    // interchangeable.
    return SocialCall(4029).Text("eventId", eventId).Run(accountType, &outList);
}

int32_t Tolmar::SocialSearchEvents(int32_t accountType, std::vector<ServiceResponse>& outList, const char* category,
                                   const char* status, const char* keywords, uint32_t limit, uint32_t offset)
{
    return SocialCall(4030)
        .Text("category", category)
        .Unsigned("limit", limit)
        .Text("status", status)
        .Text("keywords", keywords)
        .Unsigned("offset", offset)
        .Run(accountType, &outList);
}

int32_t Tolmar::SocialSetEventTournament(int32_t accountType, std::vector<ServiceResponse>& outList,
                                         const char* eventId, const char* eventType, const char* leaderboard)
{
    return SocialCall(4031)
        .Text("eventId", eventId)
        .Text("event_type", eventType)
        .Text("leaderboard", leaderboard)
        .Run(accountType, &outList);
}

// Ranks are stored as unsigned numbers and gifts as one text, which is not parsed at this point.
int32_t Tolmar::SocialAddEventAwards(int32_t accountType, const char* eventId, uint32_t startRank, uint32_t endRank,
                                     const char* gifts)
{
    return SocialCall(4032)
        .Text("event_id", eventId)
        .Text("gifts", gifts)
        .Unsigned("start_rank", startRank)
        .Unsigned("end_rank", endRank)
        .Run(accountType);
}

// An award entry is picked by its event and start rank alone; no end rank is needed.
int32_t Tolmar::SocialDeleteEventAwards(int32_t accountType, const char* eventId, uint32_t startRank)
{
    return SocialCall(4033).Text("event_id", eventId).Unsigned("start_rank", startRank).Run(accountType);
}

// The object type and object id together say whose wall receives the text.
int32_t Tolmar::SocialPostToWall(int32_t accountType, int32_t objectType, const char* objectId, const char* text,
                                 const char* language)
{
    return SocialCall(4034)
        .Signed("object_type", objectType)
        .Text("object_id", objectId)
        .Text("text", text)
        .Text("language", language)
        .Run(accountType);
}

int32_t Tolmar::SocialGetWall(int32_t accountType, std::vector<ServiceResponse>& outList, int32_t objectType,
                              const char* objectId, const char* sortType, const char* language)
{
    return SocialCall(4035)
        .Signed("object_type", objectType)
        .Text("object_id", objectId)
        .Text("sort_type", sortType)
        .Text("language", language)
        .Run(accountType, &outList);
}

int32_t Tolmar::SocialGetFeed(int32_t accountType, std::vector<ServiceResponse>& outList, int32_t targetAccountType,
                              const char* targetUsername, const char* sortType, const char* language,
                              int32_t connectionType)
{
    return SocialCall(4036)
        .Target(targetAccountType, targetUsername)
        .Text("sort_type", sortType)
        .Text("language", language)
        .Signed("connection_type", connectionType)
        .Run(accountType, &outList);
}

int32_t Tolmar::SocialAwardTrophy(int32_t accountType, const char* trophyId)
{
    return SocialCall(4037).Text("trophy_id", trophyId).Run(accountType);
}

int32_t Tolmar::SocialGetTrophies(int32_t accountType, std::vector<ServiceResponse>& outList, int32_t targetAccountType,
                                  const char* targetUsername, const char* game)
{
    return SocialCall(4038).Target(targetAccountType, targetUsername).Text("game", game).Run(accountType, &outList);
}

// Needs both the object whose wall is meant and the activity on it, so there are two identifiers
// beside the two types.
int32_t Tolmar::SocialVoteActivity(int32_t accountType, int32_t objectType, const char* objectId,
                                   const char* activityId, const char* activityType)
{
    return SocialCall(4039)
        .Text("object_id", objectId)
        .Text("activity_id", activityId)
        .Signed("object_type", objectType)
        .Text("activity_type", activityType)
        .Run(accountType);
}

// Calls the run function directly because SocialCall::Run cannot return bytes. No account is
// given, and on return the caller owns *data and must release it with std::free.
int32_t Tolmar::SocialGetUrl(const char* url, uint8_t** data, int32_t* size)
{
    Json::Value arguments(Json::objectValue);
    arguments["URL"] = SocialInput(url);
    return RunSocialFunctionForm(SocialRow(4040), kAnonymousAccount, arguments, nullptr, nullptr, data, size);
}

}  // namespace tolmar
