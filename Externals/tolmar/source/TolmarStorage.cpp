// The storage service's operations: data under keys, the account's profile
// and its visibility, other accounts' profiles and matchers. Each is one
// exchange of the storage client through the shared function and request
// forms, after a login with the operation's storage scope.

#include <cstdlib>
#include <memory>
#include <sstream>

#include <json/reader.h>
#include <json/writer.h>

#include "tolmar/Mivvel.h"
#include "tolmar/Tolmar.h"
#include "tolmar/TolmarRequest.h"

namespace tolmar {

namespace {

// The factory stored in kStorageFacade. The client goes out as its base type, and Storage() below
// casts it back, which holds only while this function makes a Mivvel.
BaseServiceManager* MakeStorageClient(const std::string& clientId, const std::string& address)
{
    return new Mivvel(clientId, address);
}

// One text with two scopes separated by a space, so a login with it has the ordinary storage scope
// as well as the restricted one.
constexpr const char* kRestrictedScope = "storage storage_restricted";
// Used to create, delete and list matchers. Reading a matcher's matches uses the ordinary scope of
// kStorageFacade.
constexpr const char* kAdminScope = "storage_admin";

// The storage service logging in with another of its scopes.
ServiceFacade StorageWithScope(const char* scope)
{
    // Works on a copy, so kStorageFacade keeps its scope for the operations that use it unchanged.
    ServiceFacade facade = Tolmar::kStorageFacade;
    facade.scope = scope;
    return facade;
}

// Profile writes with visibility 0 need the restricted scope as well.
const char* ProfileWriteScope(bool visibilityGiven, int32_t visibility)
{
    // Given visibility 0, the answer is kRestrictedScope; given 1, or when no visibility was given
    // at all, it is "storage". The first argument matters because a request may leave the
    // parameter out.
    return visibilityGiven && visibility == 0 ? kRestrictedScope : "storage";
}

// An unchecked downcast, valid for clients made by MakeStorageClient. The steps below receive
// theirs through the storage facade, which names that factory.
Mivvel& Storage(BaseServiceManager& client)
{
    return static_cast<Mivvel&>(client);
}

// Building a std::string from null is not allowed, so null is read as empty text. The forms below
// make this copy first and then work on strings alone.
std::string StorageText(const char* text)
{
    return text != nullptr ? text : "";
}

std::string StorageParameter(TolmarRequest& request, const char* name)
{
    // The cast to const selects the JsonCpp lookup that leaves the object alone. The non-const one
    // would add a null member for a missing name and so change the caller's request.
    const Json::Value& value = static_cast<const Json::Value&>(request.Parameters())[name];
    // A missing or non-text parameter reads as empty text, which is how optional ones such as the
    // selector reach the client.
    return value.isString() ? value.asString() : std::string();
}

// The owner of a profile operation's function form: an empty one means the
// caller's own profile, since an empty path part would address another
// resource.
std::string ProfileOwner(const char* forCredential)
{
    const std::string owner = StorageText(forCredential);
    return owner.empty() ? "me" : owner;
}

// The tab-indented JSON text the profile and visibility writes send.
std::string StorageJsonText(const Json::Value& value)
{
    std::ostringstream stream;
    // This writer also ends the text with a newline, which becomes part of what is sent.
    Json::StyledStreamWriter writer("\t");
    writer.write(stream, value);
    return stream.str();
}

// A refused visibility index, checked once the client is known to run so
// that -21 still comes first.
bool IsRefusedVisibility(int32_t visibility)
{
    return Tolmar::IsInitialized() && !Mivvel::IsVisibilityIndex(visibility);
}

// The body of a list read as the request's response list: its entries on
// success (-12 when it is not JSON), an empty list otherwise.
int32_t SetStorageResponseList(TolmarRequest& request, int32_t result, uint8_t* body, int32_t length, int32_t kind)
{
    std::vector<ServiceResponse> entries;
    // After a failed exchange the body is not parsed, so an error page cannot turn into entries;
    // the failure code is returned unchanged.
    if (result == 0) {
        result = ParseResponseEntries(entries, body, length, kind);
    }
    // The helper owns the body from the moment it is called, on success and failure alike. Callers
    // must neither free it nor read it afterwards.
    std::free(body);
    request.SetResponseList(entries);
    return result;
}

// The function forms of the profile and visibility reads keep the whole
// body as one entry, an array included.
int32_t AppendWholeBody(std::vector<ServiceResponse>& out, int32_t result, uint8_t* body, int32_t length, int32_t kind)
{
    if (result == 0) {
        // A null body is parsed as an empty range and its length is ignored. The parser finds no
        // value there, so the caller gets kResultBadAnswer.
        const char* begin = body != nullptr ? reinterpret_cast<const char*>(body) : "";
        const char* end = body != nullptr ? begin + length : begin;
        Json::CharReaderBuilder builder;
        builder["allowComments"] = true;
        // The builder hands over a heap object, and the smart pointer deletes it when this block
        // ends.
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value value;
        std::string errors;
        // The list gains its entry only after a complete parse, so a failed call leaves the
        // caller's list as it was. The kind is written to the entry just added.
        if (reader->parse(begin, end, &value, &errors)) {
            out.emplace_back(value);
            out.back().type = kind;
        } else {
            result = Tolmar::kResultBadAnswer;
        }
    }
    // Releases the buffer for the caller on each path, including a failed exchange that still
    // returned a body.
    std::free(body);
    return result;
}

// The function forms of the other list reads split as the request forms
// do, but a body that is not JSON only leaves the list as it was.
int32_t AppendSplitBody(std::vector<ServiceResponse>& out, int32_t result, uint8_t* body, int32_t length, int32_t kind)
{
    if (result == 0) {
        // The parse result is dropped on this path, so the caller sees 0 for a successful exchange
        // even if the body could not be read. SetStorageResponseList returns that error instead.
        ParseResponseEntries(out, body, length, kind);
    }
    std::free(body);
    return result;
}

}  // namespace

// The shared description of the storage service. Operations that need another scope go through
// StorageWithScope, which changes just that field of a copy.
const ServiceFacade Tolmar::kStorageFacade = {"storage", kStorageSlot, kStorageLocateCode, "storage",
                                              &MakeStorageClient};

int32_t Tolmar::StorageCreateClient()
{
    return CreateServiceClient(kStorageFacade);
}

// Lets the caller choose the scope to log in with, while the request form below uses the facade's
// own.
int32_t Tolmar::StartStorageService(int32_t accountType, const char* scope)
{
    return StartService(StorageWithScope(scope), accountType);
}

int32_t Tolmar::StartStorageService(TolmarRequest& request)
{
    return StartService(kStorageFacade, request);
}

// Passes the scope in a facade copy and returns the token text through its last argument; the
// return value is the result code.
int32_t Tolmar::GetStorageRequestToken(TolmarRequest& request, const char* scope, std::string& token)
{
    return GetCallerRequestToken(StorageWithScope(scope), request, token);
}

int32_t Tolmar::StorageCancelAllRequests()
{
    return CancelServiceRequests(kStorageFacade);
}

int32_t Tolmar::StorageSetData(const char* key, const char* data, int32_t accountType, int32_t forCredentials,
                               const char* forUsername, int32_t visibility, bool async, RequestCallback callback,
                               void* userData)
{
    // This check stands before the call record is built, so a bad index is refused without a
    // login. Before initialization it lets the call go on, and the shared form answers.
    if (IsRefusedVisibility(visibility)) {
        return kResultMissingParameter;
    }
    const std::string name = StorageText(key);
    const std::string text = StorageText(data);
    const std::string user = StorageText(forUsername);
    FunctionCall call;
    call.requestCode = Mivvel::kSetDataCode;
    call.accountType = accountType;
    // The key and the data are listed as required. The username is not, because an empty one is a
    // valid input to GetOwnerText.
    call.requiredTexts = {name, text};
    // The call record holds the arguments by name, next to the async flag, the callback and its
    // user data. The step at the end does not read them back from there but uses the local
    // strings.
    call.parameters["key"] = name;
    call.parameters["data"] = text;
    call.parameters["accountType"] = accountType;
    call.parameters["forCredentials"] = forCredentials;
    call.parameters["forUsername"] = user;
    call.parameters["visibility"] = visibility;
    call.async = async;
    call.callback = callback;
    call.userData = userData;
    return RunFunctionForm(kStorageFacade, call, [&](BaseServiceManager& client, const std::string& token) {
        // The null first argument marks a function form; the request form passes its request
        // there. The owner is worked out from the credential type and username at this point.
        return Storage(client).SetData(nullptr, token, name, text, GetOwnerText(forCredentials, user), visibility);
    });
}

int32_t Tolmar::StorageSetData(TolmarRequest& request)
{
    // The rows name each parameter with its JSON type, and the visibility row also carries its
    // upper bound, Mivvel::kLastVisibility. The function form has to make that check itself with
    // IsRefusedVisibility.
    return RunRequestForm(kStorageFacade, request, Mivvel::kSetDataCode,
                          {{"key", Json::stringValue, false, false, true},
                           {"data", Json::stringValue},
                           {"credential", Json::stringValue, false, false, true},
                           {"visibility", Json::intValue, false, false, false, Mivvel::kLastVisibility}},
                          true, [&](BaseServiceManager& client, const std::string& token) {
                              // Reading through a const reference keeps the lookups from adding
                              // members to the request. The direct conversions rely on the shared
                              // form having checked the types against the rows above.
                              const Json::Value& values = request.Parameters();
                              return Storage(client).SetData(&request, token, values["key"].asString(),
                                                             values["data"].asString(), values["credential"].asString(),
                                                             values["visibility"].asInt());
                          });
}

int32_t Tolmar::StorageGetData(TolmarRequest& request)
{
    return RunRequestForm(
        kStorageFacade, request, Mivvel::kGetDataCode,
        {{"key", Json::stringValue, false, false, true}, {"credential", Json::stringValue, false, false, true}}, true,
        [&](BaseServiceManager& client, const std::string& token) {
            uint8_t* body = nullptr;
            int32_t length = 0;
            const int32_t result = Storage(client).GetData(&request, token, StorageParameter(request, "key"),
                                                           StorageParameter(request, "credential"), &body, &length);
            // The text is set whatever the result is. A null body counts as zero characters even
            // if a length was reported, which gives an empty text. The string is a copy, so the
            // buffer can be freed right after.
            request.SetResponseText(
                std::string(reinterpret_cast<const char*>(body), body != nullptr ? static_cast<size_t>(length) : 0));
            std::free(body);
            return result;
        });
}

int32_t Tolmar::StorageGetDataWithToken(const char* key, const char* vandorToken, uint8_t** outData, int32_t* outSize,
                                        bool async, RequestCallback callback, void* userData)
{
    // Reads a key with a token the caller already holds. The step ignores the token the shared
    // form offers, sends the given one, and names the owner "me", so the data read belongs to the
    // account behind that token.
    const std::string name = StorageText(key);
    const std::string given = StorageText(vandorToken);
    FunctionCall call;
    call.requestCode = Mivvel::kGetDataCode;
    // The given token speaks for its account: no login and no type check.
    call.accountType = kAnonymousAccount;
    call.needsToken = false;
    call.requiredTexts = {name};
    call.parameters["key"] = name;
    // The parameter name is spelled this way in the call record; code that looks the token up
    // there has to use the same spelling.
    call.parameters["vandorToken"] = given;
    call.dataOutput = outData;
    call.sizeOutput = outSize;
    call.async = async;
    call.callback = callback;
    call.userData = userData;
    // For a direct call the outputs are cleared first, so an early failure leaves null and 0. For
    // an async call they are not touched here.
    if (!async && outData != nullptr && outSize != nullptr) {
        *outData = nullptr;
        *outSize = 0;
    }
    return RunFunctionForm(kStorageFacade, call, [&](BaseServiceManager& client, const std::string&) {
        // The client writes straight to the caller's pointers. Nothing is freed in this function,
        // so the caller is left with the buffer.
        return Storage(client).GetData(nullptr, given, name, "me", outData, outSize);
    });
}

int32_t Tolmar::StorageGetData(const char* key, uint8_t** outData, int32_t* outSize, int32_t accountType,
                               int32_t forCredentials, const char* forUsername, bool async, RequestCallback callback,
                               void* userData)
{
    const std::string name = StorageText(key);
    const std::string user = StorageText(forUsername);
    FunctionCall call;
    // This form uses the number 1003, while the request form and the token form use
    // Mivvel::kGetDataCode.
    call.requestCode = 1003;
    call.accountType = accountType;
    call.requiredTexts = {name};
    call.parameters["key"] = name;
    call.parameters["accountType"] = accountType;
    call.parameters["forUsername"] = user;
    call.parameters["forCredentials"] = forCredentials;
    call.dataOutput = outData;
    call.sizeOutput = outSize;
    call.async = async;
    call.callback = callback;
    call.userData = userData;
    // Clearing has to come before RunFunctionForm, which can return without running the step that
    // would fill the outputs.
    if (!async && outData != nullptr && outSize != nullptr) {
        *outData = nullptr;
        *outSize = 0;
    }
    return RunFunctionForm(kStorageFacade, call, [&](BaseServiceManager& client, const std::string& token) {
        // Unlike the token form, which reads "me", this one can name another account through
        // forCredentials and forUsername.
        return Storage(client).GetData(nullptr, token, name, GetOwnerText(forCredentials, user), outData, outSize);
    });
}

// Takes no owner argument: the client receives only the token and the key, so the token alone says
// whose data is meant.
int32_t Tolmar::StorageDeleteData(const char* key, int32_t accountType, bool async, RequestCallback callback,
                                  void* userData)
{
    const std::string name = StorageText(key);
    FunctionCall call;
    call.requestCode = Mivvel::kDeleteDataCode;
    call.accountType = accountType;
    call.requiredTexts = {name};
    call.parameters["accountType"] = accountType;
    call.parameters["key"] = name;
    call.async = async;
    call.callback = callback;
    call.userData = userData;
    return RunFunctionForm(kStorageFacade, call, [&](BaseServiceManager& client, const std::string& token) {
        return Storage(client).DeleteData(nullptr, token, name);
    });
}

int32_t Tolmar::StorageDeleteData(TolmarRequest& request)
{
    return RunRequestForm(kStorageFacade, request, Mivvel::kDeleteDataCode,
                          {{"key", Json::stringValue, false, false, true}}, true,
                          [&](BaseServiceManager& client, const std::string& token) {
                              return Storage(client).DeleteData(&request, token, StorageParameter(request, "key"));
                          });
}

// Works like StorageSetData but sends an entity tag with the write. It has no async form, so the
// call record carries only the code, the account and the required texts.
int32_t Tolmar::StorageSetDataWithETag(const char* key, const char* eTag, const char* data, int32_t accountType,
                                       int32_t forCredentials, const char* forUsername, int32_t visibility)
{
    if (IsRefusedVisibility(visibility)) {
        return kResultMissingParameter;
    }
    const std::string name = StorageText(key);
    const std::string tag = StorageText(eTag);
    const std::string text = StorageText(data);
    const std::string user = StorageText(forUsername);
    FunctionCall call;
    call.requestCode = 1005;
    call.accountType = accountType;
    // The tag is not among the required texts, so an empty one is handed to the client as it is.
    call.requiredTexts = {name, text};
    return RunFunctionForm(kStorageFacade, call, [&](BaseServiceManager& client, const std::string& token) {
        return Storage(client).SetDataIfMatch(nullptr, token, name, tag, text, GetOwnerText(forCredentials, user),
                                              visibility);
    });
}

int32_t Tolmar::StorageSetDataWithETag(TolmarRequest& request)
{
    return RunRequestForm(kStorageFacade, request, 1005,
                          {{"key", Json::stringValue, false, false, true},
                           {"data", Json::stringValue},
                           {"credential", Json::stringValue, false, false, true},
                           {"e-tag", Json::stringValue},
                           {"visibility", Json::intValue, false, false, false, Mivvel::kLastVisibility}},
                          true, [&](BaseServiceManager& client, const std::string& token) {
                              // The tag's parameter is spelled "e-tag" here, with a hyphen, and it
                              // is passed between the key and the data, in the order
                              // SetDataIfMatch takes them.
                              const Json::Value& values = request.Parameters();
                              return Storage(client).SetDataIfMatch(
                                  &request, token, values["key"].asString(), values["e-tag"].asString(),
                                  values["data"].asString(), values["credential"].asString(),
                                  values["visibility"].asInt());
                          });
}

int32_t Tolmar::StorageGetDataWithETag(const char* key, const char* eTag, uint8_t** outData, int32_t* outSize,
                                       int32_t accountType, int32_t forCredentials, const char* forUsername)
{
    const std::string name = StorageText(key);
    const std::string tag = StorageText(eTag);
    const std::string user = StorageText(forUsername);
    FunctionCall call;
    call.requestCode = 1006;
    call.accountType = accountType;
    return RunFunctionForm(kStorageFacade, call, [&](BaseServiceManager& client, const std::string& token) {
        // The tag goes before the owner, whereas the plain GetData call has the owner straight
        // after the key. Both are strings, so the compiler would not notice a swap.
        return Storage(client).GetDataIfNoneMatch(nullptr, token, name, tag, GetOwnerText(forCredentials, user),
                                                  outData, outSize);
    });
}

int32_t Tolmar::StorageGetDataWithETag(TolmarRequest& request)
{
    return RunRequestForm(kStorageFacade, request, 1006,
                          {{"key", Json::stringValue, false, false, true},
                           {"credential", Json::stringValue, false, false, true},
                           {"e-tag", Json::stringValue}},
                          true, [&](BaseServiceManager& client, const std::string& token) {
                              uint8_t* body = nullptr;
                              int32_t length = 0;
                              const int32_t result = Storage(client).GetDataIfNoneMatch(
                                  &request, token, StorageParameter(request, "key"), StorageParameter(request, "e-tag"),
                                  StorageParameter(request, "credential"), &body, &length);
                              // This form stores the body as bytes with a length, while the plain
                              // read stores a text. It is set on failure too, and the buffer is
                              // freed only after the request has been given it.
                              request.SetResponseBytes(length, body);
                              std::free(body);
                              return result;
                          });
}

int32_t Tolmar::StorageSetProfile(int32_t accountType, const Json::Value& profile, int32_t visibility,
                                  const char* forCredential, const char* selector, const char* operation, bool async,
                                  RequestCallback callback, void* userData)
{
    if (IsRefusedVisibility(visibility)) {
        return kResultMissingParameter;
    }
    // The owner is settled before the record is built, so the record and the step both use "me"
    // for a null or empty credential.
    const std::string owner = ProfileOwner(forCredential);
    const std::string part = StorageText(selector);
    const std::string how = StorageText(operation);
    FunctionCall call;
    call.requestCode = Mivvel::kSetProfileCode;
    call.accountType = accountType;
    call.parameters["profile"] = profile;
    call.parameters["accountType"] = accountType;
    call.parameters["visibility"] = visibility;
    call.parameters["forCredential"] = owner;
    call.parameters["selector"] = part;
    call.parameters["operation"] = how;
    call.async = async;
    call.callback = callback;
    call.userData = userData;
    // The visibility is an argument that is always present here, hence the fixed true. Visibility
    // 0 therefore logs in with the restricted scope, and the other accepted values use "storage".
    return RunFunctionForm(StorageWithScope(ProfileWriteScope(true, visibility)), call,
                           [&](BaseServiceManager& client, const std::string& token) {
                               // The JSON value is turned into text only when the step runs.
                               // SetProfile takes no request pointer, so both forms call it in the
                               // same way.
                               return Storage(client).SetProfile(token, StorageJsonText(profile), visibility, owner,
                                                                 part, how);
                           });
}

int32_t Tolmar::StorageSetProfile(TolmarRequest& request)
{
    // The visibility is read before the shared form checks the parameters, because the scope to
    // log in with depends on it. The const lookup does not add the name to a request that lacks
    // it.
    const Json::Value& given = static_cast<const Json::Value&>(request.Parameters())["visibility"];
    const bool visibilityGiven = given.isInt();
    // A missing visibility is sent as kLastVisibility but logs in with the plain scope. A given 0
    // is sent as 0 with the restricted scope. A value of another type also takes the default here,
    // and its row is then checked by the shared form.
    const int32_t visibility = visibilityGiven ? given.asInt() : Mivvel::kLastVisibility;
    return RunRequestForm(
        StorageWithScope(ProfileWriteScope(visibilityGiven, visibility)), request, Mivvel::kSetProfileCode,
        {{"object", Json::stringValue},
         {"credential", Json::stringValue, false, false, true},
         {"selector", Json::stringValue, true},
         {"operation", Json::stringValue, true},
         {"visibility", Json::intValue, true, false, false, Mivvel::kLastVisibility}},
        true, [&](BaseServiceManager& client, const std::string& token) {
            // The profile is expected as ready JSON text under "object", so it is not serialized
            // here as it is in the function form. The visibility is the local value, which
            // includes the default for a missing one.
            return Storage(client).SetProfile(
                token, StorageParameter(request, "object"), visibility, StorageParameter(request, "credential"),
                StorageParameter(request, "selector"), StorageParameter(request, "operation"));
        });
}

int32_t Tolmar::StorageGetProfile(int32_t accountType, std::vector<ServiceResponse>& outList, const char* forCredential,
                                  const char* includeFields, const char* selector, bool async, RequestCallback callback,
                                  void* userData)
{
    const std::string owner = ProfileOwner(forCredential);
    const std::string fields = StorageText(includeFields);
    const std::string part = StorageText(selector);
    FunctionCall call;
    call.requestCode = Mivvel::kGetProfileCode;
    call.accountType = accountType;
    call.parameters["accountType"] = accountType;
    call.parameters["selector"] = part;
    call.parameters["include_fields"] = fields;
    call.parameters["forCredential"] = owner;
    // The list is noted in the call record as well, though the step below appends to outList
    // directly.
    call.listOutput = &outList;
    call.async = async;
    call.callback = callback;
    call.userData = userData;
    return RunFunctionForm(kStorageFacade, call, [&](BaseServiceManager& client, const std::string& token) {
        uint8_t* body = nullptr;
        int32_t length = 0;
        const int32_t result = Storage(client).GetProfile(nullptr, token, owner, part, fields, &body, &length);
        // An answer that is an array of three profiles adds one entry holding the array. The
        // helper also frees the body, so nothing is left to release here.
        return AppendWholeBody(outList, result, body, length, kProfileEntryKind);
    });
}

int32_t Tolmar::StorageGetProfile(TolmarRequest& request)
{
    return RunRequestForm(kStorageFacade, request, Mivvel::kGetProfileCode,
                          {{"credential", Json::stringValue, false, false, true},
                           {"include_fields", Json::stringValue},
                           {"selector", Json::stringValue, true}},
                          true, [&](BaseServiceManager& client, const std::string& token) {
                              uint8_t* body = nullptr;
                              int32_t length = 0;
                              const int32_t result = Storage(client).GetProfile(
                                  &request, token, StorageParameter(request, "credential"),
                                  StorageParameter(request, "selector"), StorageParameter(request, "include_fields"),
                                  &body, &length);
                              // The request form splits the body into entries where the function
                              // form keeps it whole, and it replaces the request's list even after
                              // a failure.
                              return SetStorageResponseList(request, result, body, length, kProfileEntryKind);
                          });
}

// There is no way to name an owner: the token decides whose profile is deleted.
int32_t Tolmar::StorageDeleteProfile(int32_t accountType)
{
    FunctionCall call;
    call.requestCode = Mivvel::kDeleteProfileCode;
    call.accountType = accountType;
    return RunFunctionForm(kStorageFacade, call, [&](BaseServiceManager& client, const std::string& token) {
        return Storage(client).DeleteProfile(nullptr, token);
    });
}

int32_t Tolmar::StorageDeleteProfile(TolmarRequest& request)
{
    // The empty list means there are no parameters to check, and the true after it still asks for
    // a login.
    return RunRequestForm(kStorageFacade, request, Mivvel::kDeleteProfileCode, {}, true,
                          [&](BaseServiceManager& client, const std::string& token) {
                              return Storage(client).DeleteProfile(&request, token);
                          });
}

// Only the matcher's name is required. An empty or null condition goes to the client as empty
// text. The login uses the admin scope, unlike the plain reads.
int32_t Tolmar::StorageCreateMatcher(int32_t accountType, const char* matcherName, const char* condition)
{
    const std::string name = StorageText(matcherName);
    const std::string rule = StorageText(condition);
    FunctionCall call;
    call.requestCode = Mivvel::kCreateMatcherCode;
    call.accountType = accountType;
    call.requiredTexts = {name};
    return RunFunctionForm(StorageWithScope(kAdminScope), call,
                           [&](BaseServiceManager& client, const std::string& token) {
                               return Storage(client).CreateMatcher(nullptr, token, name, rule);
                           });
}

int32_t Tolmar::StorageCreateMatcher(TolmarRequest& request)
{
    return RunRequestForm(StorageWithScope(kAdminScope), request, Mivvel::kCreateMatcherCode,
                          {{"name", Json::stringValue, false, false, true}, {"condition", Json::stringValue}}, true,
                          [&](BaseServiceManager& client, const std::string& token) {
                              // StorageParameter turns a parameter of the wrong type into empty
                              // text, so this step itself raises no JSON conversion error.
                              return Storage(client).CreateMatcher(&request, token, StorageParameter(request, "name"),
                                                                   StorageParameter(request, "condition"));
                          });
}

// The limit goes to the client unchanged, 0 included. The additional fields are taken by
// reference, so this form has no null case, unlike the optional pointer of the social forms.
int32_t Tolmar::StorageGetMatches(int32_t accountType, std::vector<ServiceResponse>& outList, const char* matcherName,
                                  const char* includeFields, uint32_t limit,
                                  const std::map<std::string, std::string>& additionalFields)
{
    const std::string name = StorageText(matcherName);
    const std::string fields = StorageText(includeFields);
    FunctionCall call;
    call.requestCode = Mivvel::kGetMatchesCode;
    call.accountType = accountType;
    return RunFunctionForm(kStorageFacade, call, [&](BaseServiceManager& client, const std::string& token) {
        uint8_t* body = nullptr;
        int32_t length = 0;
        const int32_t result =
            Storage(client).GetMatches(nullptr, token, name, limit, fields, additionalFields, &body, &length);
        // The entries are added behind those the caller already has. An unreadable body adds none
        // and still returns the exchange's own result.
        return AppendSplitBody(outList, result, body, length, kProfileEntryKind);
    });
}

int32_t Tolmar::StorageGetMatches(TolmarRequest& request)
{
    return RunRequestForm(kStorageFacade, request, Mivvel::kGetMatchesCode,
                          {{"name", Json::stringValue, false, false, true},
                           {"limit", Json::uintValue},
                           {"include_fields", Json::stringValue}},
                          true, [&](BaseServiceManager& client, const std::string& token) {
                              uint8_t* body = nullptr;
                              int32_t length = 0;
                              // The limit is declared as an unsigned value in the rows above, and
                              // this conversion relies on that having been checked before the step
                              // runs.
                              const uint32_t limit = request.Parameters()["limit"].asUInt();
                              const int32_t result =
                                  Storage(client).GetMatches(&request, token, StorageParameter(request, "name"), limit,
                                                             StorageParameter(request, "include_fields"),
                                                             request.AdditionalFields(), &body, &length);
                              // The matches are profiles, so they carry the profile entry kind. An
                              // unreadable body gives an error here, although the function form
                              // accepts it.
                              return SetStorageResponseList(request, result, body, length, kProfileEntryKind);
                          });
}

// Uses the admin scope like the create form, and the name is required so that the client is asked
// for one named matcher.
int32_t Tolmar::StorageDeleteMatcher(int32_t accountType, const char* matcherName)
{
    const std::string name = StorageText(matcherName);
    FunctionCall call;
    call.requestCode = Mivvel::kDeleteMatcherCode;
    call.accountType = accountType;
    call.requiredTexts = {name};
    return RunFunctionForm(StorageWithScope(kAdminScope), call,
                           [&](BaseServiceManager& client, const std::string& token) {
                               return Storage(client).DeleteMatcher(nullptr, token, name);
                           });
}

int32_t Tolmar::StorageDeleteMatcher(TolmarRequest& request)
{
    return RunRequestForm(StorageWithScope(kAdminScope), request, Mivvel::kDeleteMatcherCode,
                          {{"name", Json::stringValue, false, false, true}}, true,
                          [&](BaseServiceManager& client, const std::string& token) {
                              return Storage(client).DeleteMatcher(&request, token, StorageParameter(request, "name"));
                          });
}

int32_t Tolmar::StorageGetMatchers(int32_t accountType, std::vector<ServiceResponse>& outList)
{
    // Runs as the request form on a request of its own, whose list is then
    // appended to the caller's.
    TolmarRequest request;
    // The request form has no account argument, so the account to log in with travels as a
    // parameter of the request.
    request.SetParameter("accountType", accountType);
    const int32_t result = StorageGetMatchers(request);
    // This is a reference into the request, so the entries have to be copied out before Release is
    // called.
    const std::vector<ServiceResponse>& entries = request.GetResponseList();
    // Runs whatever the result is. After a failed exchange the request's list is empty, so the
    // caller's list does not change.
    outList.insert(outList.end(), entries.begin(), entries.end());
    request.Release();
    return result;
}

int32_t Tolmar::StorageGetMatchers(TolmarRequest& request)
{
    return RunRequestForm(StorageWithScope(kAdminScope), request, Mivvel::kListMatchersCode, {}, true,
                          [&](BaseServiceManager& client, const std::string& token) {
                              uint8_t* body = nullptr;
                              int32_t length = 0;
                              // ListMatchers takes neither a request pointer nor filters, just the
                              // token and the outputs.
                              const int32_t result = Storage(client).ListMatchers(token, &body, &length);
                              return SetStorageResponseList(request, result, body, length, kProfileEntryKind);
                          });
}

// Takes a JSON value and serializes it inside the step, while the request form below expects the
// finished JSON text under "visibility".
int32_t Tolmar::StorageSetProfileVisibility(int32_t accountType, const Json::Value& visibility)
{
    FunctionCall call;
    call.requestCode = Mivvel::kSetProfileVisibilityCode;
    call.accountType = accountType;
    return RunFunctionForm(kStorageFacade, call, [&](BaseServiceManager& client, const std::string& token) {
        return Storage(client).SetProfileVisibility(nullptr, token, StorageJsonText(visibility));
    });
}

int32_t Tolmar::StorageSetProfileVisibility(TolmarRequest& request)
{
    return RunRequestForm(
        kStorageFacade, request, Mivvel::kSetProfileVisibilityCode, {{"visibility", Json::stringValue}}, true,
        [&](BaseServiceManager& client, const std::string& token) {
            // The parameter here is a text describing the profile's visibility, not the numeric
            // index of the same name used by the data writes.
            return Storage(client).SetProfileVisibility(&request, token, StorageParameter(request, "visibility"));
        });
}

int32_t Tolmar::StorageGetProfileVisibility(int32_t accountType, std::vector<ServiceResponse>& outList)
{
    FunctionCall call;
    call.requestCode = Mivvel::kGetProfileVisibilityCode;
    call.accountType = accountType;
    return RunFunctionForm(kStorageFacade, call, [&](BaseServiceManager& client, const std::string& token) {
        uint8_t* body = nullptr;
        int32_t length = 0;
        const int32_t result = Storage(client).GetProfileVisibility(nullptr, token, &body, &length);
        // Keeps the whole body as one entry with the visibility kind, so this result can be told
        // apart from profile entries by its type. An unreadable body gives kResultBadAnswer.
        return AppendWholeBody(outList, result, body, length, kVisibilityEntryKind);
    });
}

int32_t Tolmar::StorageGetProfileVisibility(TolmarRequest& request)
{
    return RunRequestForm(kStorageFacade, request, Mivvel::kGetProfileVisibilityCode, {}, true,
                          [&](BaseServiceManager& client, const std::string& token) {
                              uint8_t* body = nullptr;
                              int32_t length = 0;
                              const int32_t result =
                                  Storage(client).GetProfileVisibility(&request, token, &body, &length);
                              // Unlike the function form, this one splits the body into entries,
                              // so an array answer can fill several places in the response list.
                              return SetStorageResponseList(request, result, body, length, kVisibilityEntryKind);
                          });
}

int32_t Tolmar::StorageGetProfiles(int32_t accountType, std::vector<ServiceResponse>& outList, const char* credentials,
                                   const char* includeFields)
{
    // All the accounts come in one text, which is passed on without being split or checked. A null
    // pointer becomes empty text, and it is not listed as required.
    const std::string who = StorageText(credentials);
    const std::string fields = StorageText(includeFields);
    FunctionCall call;
    call.requestCode = Mivvel::kGetProfilesCode;
    call.accountType = accountType;
    return RunFunctionForm(kStorageFacade, call, [&](BaseServiceManager& client, const std::string& token) {
        uint8_t* body = nullptr;
        int32_t length = 0;
        const int32_t result = Storage(client).GetProfiles(nullptr, token, who, fields, &body, &length);
        // Uses the splitting helper and not the whole-body one used for a single profile, so each
        // profile can become its own entry.
        return AppendSplitBody(outList, result, body, length, kProfileEntryKind);
    });
}

int32_t Tolmar::StorageGetProfiles(TolmarRequest& request)
{
    return RunRequestForm(kStorageFacade, request, Mivvel::kGetProfilesCode,
                          {{"credentials", Json::stringValue}, {"include_fields", Json::stringValue}}, true,
                          [&](BaseServiceManager& client, const std::string& token) {
                              uint8_t* body = nullptr;
                              int32_t length = 0;
                              // Both texts come through StorageParameter in the order credentials,
                              // then fields. The request pointer is passed as well, while the
                              // function form passes null.
                              const int32_t result = Storage(client).GetProfiles(
                                  &request, token, StorageParameter(request, "credentials"),
                                  StorageParameter(request, "include_fields"), &body, &length);
                              return SetStorageResponseList(request, result, body, length, kProfileEntryKind);
                          });
}

}  // namespace tolmar
