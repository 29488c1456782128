// The asset service's operations: assets read whole or as a byte range,
// their metadata, address and e-tag, uploads and coupons. Each is one
// exchange of the asset client through the shared function and request
// forms; only the upload and the coupon creation log in.

#include <cstdlib>

#include "tolmar/Corvo.h"
#include "tolmar/Tolmar.h"
#include "tolmar/TolmarRequest.h"

namespace tolmar {

namespace {

// The default scope of the asset facade; two of the methods below replace it in their own copy.
constexpr const char* kAssetUploadScope = "asset_upload";

// The maker stored in kAssetFacade. The new client belongs to whoever calls it.
BaseServiceManager* MakeAssetClient(const std::string& clientId, const std::string& address)
{
    return new Corvo(clientId, address);
}

// An unchecked cast, valid because kAssetFacade makes its clients with MakeAssetClient. A
// different client type in the asset slot would break each operation below.
Corvo& Assets(BaseServiceManager& client)
{
    return static_cast<Corvo&>(client);
}

// Makes a null text an empty string, since building a std::string from a null pointer is
// undefined.
std::string AssetText(const char* text)
{
    return text != nullptr ? text : "";
}

std::string AssetParameter(TolmarRequest& request, const char* name)
{
    // The cast picks the const operator[], which yields a null value for a missing name; the
    // non-const one would add the name to the request's parameters. A missing value or one of
    // another type reads as an empty string.
    const Json::Value& value = static_cast<const Json::Value&>(request.Parameters())[name];
    return value.isString() ? value.asString() : std::string();
}

// An optional integer parameter; -1 (an absent bound) when missing or null.
int32_t AssetOffset(TolmarRequest& request, const char* name)
{
    const Json::Value& value = static_cast<const Json::Value&>(request.Parameters())[name];
    // An offset of 0 stays 0 and remains distinct from an absent bound. A number outside the int
    // range fails isInt and also counts as absent.
    return value.isInt() ? value.asInt() : -1;
}

// The caller chooses the value for a missing or non-boolean flag, because the defaults differ:
// AssetUpload uses false for override and true for only_this_client.
bool AssetFlag(TolmarRequest& request, const char* name, bool absent)
{
    const Json::Value& value = static_cast<const Json::Value&>(request.Parameters())[name];
    return value.isBool() ? value.asBool() : absent;
}

// A read that logs in to nothing: no token, and no account type to check.
FunctionCall AssetRead(int32_t code, const std::string& name)
{
    FunctionCall call;
    call.requestCode = code;
    // CheckAccountType accepts this type on any initialised core, with no stored credential.
    call.accountType = Tolmar::kAnonymousAccount;
    call.needsToken = false;
    call.requiredTexts = {name};
    return call;
}

// Run before the exchange, so a call refused early leaves the caller with null and 0 and not with
// an old pointer that might be freed twice. Either pointer may be null.
void ClearAssetOutputs(uint8_t** data, int32_t* size)
{
    if (data != nullptr) {
        *data = nullptr;
    }
    if (size != nullptr) {
        *size = 0;
    }
}

// The metadata read of a request form: its entries on success (-12 when the
// body is not JSON), an empty list otherwise.
int32_t SetAssetEntries(TolmarRequest& request, int32_t result, uint8_t* body, int32_t length)
{
    std::vector<ServiceResponse> entries;
    // A body is parsed only after a successful exchange, and the parser's result then replaces the
    // 0. A failed exchange keeps its own code.
    if (result == 0) {
        result = ParseResponseEntries(entries, body, length, Tolmar::kAssetEntryKind);
    }
    // The body is owned here and has to be released on each path; free accepts null, so a failed
    // read needs no special case.
    std::free(body);
    request.SetResponseList(entries);
    return result;
}

// The metadata read of a function form: the entries it can read, and the
// exchange's result whatever the body.
int32_t AppendAssetEntries(std::vector<ServiceResponse>& out, int32_t result, uint8_t* body, int32_t length)
{
    // The parser's result is dropped on purpose of the contract above: a body that cannot be
    // parsed still returns 0, where SetAssetEntries would return the parser's code. The list is
    // not cleared here, so entries the caller already holds are not removed by this function.
    if (result == 0) {
        ParseResponseEntries(out, body, length, Tolmar::kAssetEntryKind);
    }
    std::free(body);
    return result;
}

// A byte read of a request form: the body becomes the bytes response.
int32_t SetAssetBytes(TolmarRequest& request, int32_t result, uint8_t* body, int32_t length)
{
    // The bytes are set whatever the result, so a failed read gives the request the null and 0 its
    // caller started from, unless the client wrote something. The body is released here and must
    // not be used by the caller afterwards.
    request.SetResponseBytes(length, body);
    std::free(body);
    return result;
}

// Counts an HTTP redirect as success for the e-tag reads, which want the tag and not the content.
// Each other result passes unchanged: 404 stays 404.
int32_t WithoutRedirect(int32_t result)
{
    return result == 302 ? 0 : result;
}

}  // namespace

// The name is the one kServiceNames holds for assets, so a relocation started by UpdateClients
// asks for the same service. The scope is the upload's, as the reads request no token.
const ServiceFacade Tolmar::kAssetFacade = {"asset", kAssetSlot, kAssetLocateCode, kAssetUploadScope, &MakeAssetClient};

int32_t Tolmar::AssetCreateClient()
{
    return CreateServiceClient(kAssetFacade);
}

// Works on a copy of the facade, so the caller's scope holds for this call only and the shared
// constant keeps the upload scope.
int32_t Tolmar::StartAssetService(int32_t accountType, const char* scope)
{
    ServiceFacade facade = kAssetFacade;
    facade.scope = scope;
    return StartService(facade, accountType);
}

// Takes no scope, so it starts with the upload scope of kAssetFacade.
int32_t Tolmar::StartAssetService(TolmarRequest& request)
{
    return StartService(kAssetFacade, request);
}

// Changes the scope in a copy, as StartAssetService does, before the token is requested for this
// caller.
int32_t Tolmar::GetAssetRequestToken(TolmarRequest& request, const char* scope, std::string& token)
{
    ServiceFacade facade = kAssetFacade;
    facade.scope = scope;
    return GetCallerRequestToken(facade, request, token);
}

// ShutdownServices calls this while the core is still initialised and its clients still exist.
int32_t Tolmar::AssetCancelAllRequests()
{
    return CancelServiceRequests(kAssetFacade);
}

// The client writes straight to the caller's pointers, so the caller owns the buffer and releases
// it with free, as SetAssetBytes does for the request form. An offset of -1 stands for an absent
// bound; with -1 for both, no range is given.
int32_t Tolmar::AssetGet(const char* assetName, uint8_t** outData, int32_t* outSize, int32_t fromOffset,
                         int32_t toOffset)
{
    const std::string name = AssetText(assetName);
    ClearAssetOutputs(outData, outSize);
    return RunFunctionForm(
        kAssetFacade, AssetRead(Corvo::kGetAssetCode, name), [&](BaseServiceManager& client, const std::string&) {
            // The empty text is the e-tag argument: this read sets no condition, unlike
            // AssetGetIfNoneMatch.
            return Assets(client).GetAsset(nullptr, name, std::string(), fromOffset, toOffset, outData, outSize);
        });
}

// The two offsets are marked optional by the true after their type, and AssetOffset turns a
// missing one into -1. The body is received in locals first and then handed to the request, so no
// buffer is left for the caller to free.
int32_t Tolmar::AssetGet(TolmarRequest& request)
{
    return RunRequestForm(kAssetFacade, request, Corvo::kGetAssetCode,
                          {{"asset_name", Json::stringValue, false, false, true},
                           {"from_offset", Json::intValue, true},
                           {"to_offset", Json::intValue, true}},
                          false, [&](BaseServiceManager& client, const std::string&) {
                              uint8_t* body = nullptr;
                              int32_t length = 0;
                              const int32_t result =
                                  Assets(client).GetAsset(&request, AssetParameter(request, "asset_name"),
                                                          std::string(), AssetOffset(request, "from_offset"),
                                                          AssetOffset(request, "to_offset"), &body, &length);
                              return SetAssetBytes(request, result, body, length);
                          });
}

// The same exchange as AssetGet with the caller's e-tag added. The offsets are spelt fromOffset
// and toOffset here: a from_offset copied from an AssetGet request is not read, and the bound
// counts as absent. The exchange's result is passed on unchanged, so a caller has to expect a code
// other than 0 when the tag still matches.
int32_t Tolmar::AssetGetIfNoneMatch(TolmarRequest& request)
{
    return RunRequestForm(kAssetFacade, request, Corvo::kGetAssetIfNoneMatchCode,
                          {{"asset_name", Json::stringValue, false, false, true},
                           {"Etag", Json::stringValue},
                           {"fromOffset", Json::intValue, true},
                           {"toOffset", Json::intValue, true}},
                          false, [&](BaseServiceManager& client, const std::string&) {
                              uint8_t* body = nullptr;
                              int32_t length = 0;
                              const int32_t result = Assets(client).GetAsset(
                                  &request, AssetParameter(request, "asset_name"), AssetParameter(request, "Etag"),
                                  AssetOffset(request, "fromOffset"), AssetOffset(request, "toOffset"), &body, &length);
                              return SetAssetBytes(request, result, body, length);
                          });
}

// The data is copied into a string before the exchange, so the client gets a text with its length.
// Null data or a size of 0 or less becomes an empty string and is not refused here. Only the name
// is listed as a required text.
int32_t Tolmar::AssetUpload(int32_t accountType, const char* assetName, const uint8_t* data, int32_t dataSize,
                            bool override, bool onlyThisClient)
{
    const std::string name = AssetText(assetName);
    // Exactly dataSize bytes, those of value 0 included.
    const std::string bytes = data != nullptr && dataSize > 0
                                  ? std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(dataSize))
                                  : std::string();
    // needsToken keeps its default here, in contrast to AssetRead, and the token received is
    // passed on to the client.
    FunctionCall call;
    call.requestCode = Corvo::kUploadAssetCode;
    call.accountType = accountType;
    call.requiredTexts = {name};
    return RunFunctionForm(kAssetFacade, call, [&](BaseServiceManager& client, const std::string& token) {
        return Assets(client).UploadAsset(nullptr, bytes, token, name, override, onlyThisClient);
    });
}

// The true after the parameter list asks for a token, where the reads pass false. The content
// comes as a JSON string. Left out, override counts as false and only_this_client as true.
int32_t Tolmar::AssetUpload(TolmarRequest& request)
{
    return RunRequestForm(kAssetFacade, request, Corvo::kUploadAssetCode,
                          {{"asset_name", Json::stringValue, false, false, true},
                           {"data", Json::stringValue},
                           {"override", Json::booleanValue, true},
                           {"only_this_client", Json::booleanValue, true}},
                          true, [&](BaseServiceManager& client, const std::string& token) {
                              return Assets(client).UploadAsset(&request, AssetParameter(request, "data"), token,
                                                                AssetParameter(request, "asset_name"),
                                                                AssetFlag(request, "override", false),
                                                                AssetFlag(request, "only_this_client", true));
                          });
}

// Adds the parsed entries to outList. A result of 0 does not prove that there are any, because
// AppendAssetEntries drops a parsing error; check the list as well.
int32_t Tolmar::AssetGetHash(const char* assetName, std::vector<ServiceResponse>& outList)
{
    const std::string name = AssetText(assetName);
    return RunFunctionForm(
        kAssetFacade, AssetRead(Corvo::kGetHashCode, name), [&](BaseServiceManager& client, const std::string&) {
            uint8_t* body = nullptr;
            int32_t length = 0;
            const int32_t result = Assets(client).GetAssetMetadata(nullptr, name, "hash", &body, &length);
            return AppendAssetEntries(outList, result, body, length);
        });
}

// Stricter than the function form: a body that cannot be parsed turns the result into an error,
// and the request's list is set in either case.
int32_t Tolmar::AssetGetHash(TolmarRequest& request)
{
    return RunRequestForm(kAssetFacade, request, Corvo::kGetHashCode,
                          {{"asset_name", Json::stringValue, false, false, true}}, false,
                          [&](BaseServiceManager& client, const std::string&) {
                              uint8_t* body = nullptr;
                              int32_t length = 0;
                              const int32_t result = Assets(client).GetAssetMetadata(
                                  &request, AssetParameter(request, "asset_name"), "hash", &body, &length);
                              return SetAssetEntries(request, result, body, length);
                          });
}

int32_t Tolmar::AssetGetSize(const char* assetName, std::vector<ServiceResponse>& outList)
{
    const std::string name = AssetText(assetName);
    return RunFunctionForm(
        kAssetFacade, AssetRead(Corvo::kGetSizeCode, name), [&](BaseServiceManager& client, const std::string&) {
            uint8_t* body = nullptr;
            int32_t length = 0;
            // The word selects which metadata is read; apart from it and the request code, this is
            // the same path as AssetGetHash.
            const int32_t result = Assets(client).GetAssetMetadata(nullptr, name, "size", &body, &length);
            return AppendAssetEntries(outList, result, body, length);
        });
}

int32_t Tolmar::AssetGetSize(TolmarRequest& request)
{
    return RunRequestForm(kAssetFacade, request, Corvo::kGetSizeCode,
                          {{"asset_name", Json::stringValue, false, false, true}}, false,
                          [&](BaseServiceManager& client, const std::string&) {
                              uint8_t* body = nullptr;
                              int32_t length = 0;
                              const int32_t result = Assets(client).GetAssetMetadata(
                                  &request, AssetParameter(request, "asset_name"), "size", &body, &length);
                              // Takes over the body, frees it and sets the list, so nothing is
                              // left to release here.
                              return SetAssetEntries(request, result, body, length);
                          });
}

// Sends no required texts, so a null data, which becomes an empty text, is not marked as missing.
// The account type is the caller's, because this call works with a token. The client fills
// outResponse directly.
int32_t Tolmar::AssetCreateCoupons(int32_t accountType, const char* data, std::string& outResponse,
                                   uint32_t couponLength, uint32_t numberOfCoupons, uint32_t couponUses)
{
    const std::string text = AssetText(data);
    FunctionCall call;
    call.requestCode = Corvo::kCreateCouponsCode;
    call.accountType = accountType;
    return RunFunctionForm(kAssetFacade, call, [&](BaseServiceManager& client, const std::string& token) {
        return Assets(client).CreateCoupons(nullptr, text, token, couponLength, numberOfCoupons, couponUses,
                                            outResponse);
    });
}

int32_t Tolmar::AssetCreateCoupons(TolmarRequest& request)
{
    return RunRequestForm(kAssetFacade, request, Corvo::kCreateCouponsCode,
                          {{"data", Json::stringValue},
                           {"length", Json::uintValue},
                           {"num", Json::uintValue},
                           {"uses", Json::uintValue, true}},
                          true, [&](BaseServiceManager& client, const std::string& token) {
                              const Json::Value& values = request.Parameters();
                              // Only uses is optional, and left out it is 1: {"data": "x",
                              // "length": 8, "num": 5} asks for five coupons of length 8 with one
                              // use each. The reference is const, so looking up a missing name
                              // does not add it to the parameters.
                              const uint32_t uses = values["uses"].isUInt() ? values["uses"].asUInt() : 1;
                              std::string text;
                              const int32_t result = Assets(client).CreateCoupons(
                                  &request, AssetParameter(request, "data"), token, values["length"].asUInt(),
                                  values["num"].asUInt(), uses, text);
                              // Set after a failure too, with whatever text the client has written
                              // by then, or an empty one.
                              request.SetResponseText(text);
                              return result;
                          });
}

// Follows AssetGet: the outputs are cleared first, and a buffer that comes back is the caller's to
// free. The coupon code takes the place of the required name.
int32_t Tolmar::AssetGetCoupon(const char* couponCode, uint8_t** outData, int32_t* outSize)
{
    const std::string code = AssetText(couponCode);
    ClearAssetOutputs(outData, outSize);
    return RunFunctionForm(kAssetFacade, AssetRead(Corvo::kGetCouponCode, code),
                           [&](BaseServiceManager& client, const std::string&) {
                               return Assets(client).GetCoupon(nullptr, code, outData, outSize);
                           });
}

int32_t Tolmar::AssetGetCoupon(TolmarRequest& request)
{
    return RunRequestForm(
        kAssetFacade, request, Corvo::kGetCouponCode, {{"coupon_code", Json::stringValue, false, false, true}}, false,
        [&](BaseServiceManager& client, const std::string&) {
            uint8_t* body = nullptr;
            int32_t length = 0;
            const int32_t result =
                Assets(client).GetCoupon(&request, AssetParameter(request, "coupon_code"), &body, &length);
            // Copes with a body that is still null, since free accepts it.
            return SetAssetBytes(request, result, body, length);
        });
}

// Returns the address as text and does not read the asset; a null name is turned into an empty
// required text.
int32_t Tolmar::AssetGetUrl(const char* assetName, std::string& outUrl)
{
    const std::string name = AssetText(assetName);
    return RunFunctionForm(kAssetFacade, AssetRead(Corvo::kGetAssetUrlCode, name),
                           [&](BaseServiceManager& client, const std::string&) {
                               return Assets(client).GetAssetUrl(nullptr, name, outUrl);
                           });
}

int32_t Tolmar::AssetGetUrl(TolmarRequest& request)
{
    return RunRequestForm(
        kAssetFacade, request, Corvo::kGetAssetUrlCode, {{"asset_name", Json::stringValue, false, false, true}}, false,
        [&](BaseServiceManager& client, const std::string&) {
            std::string url;
            const int32_t result = Assets(client).GetAssetUrl(&request, AssetParameter(request, "asset_name"), url);
            // The text is set whatever the result, so the caller has to look at the result before
            // using the address.
            request.SetResponseText(url);
            return result;
        });
}

int32_t Tolmar::AssetGetETag(const char* assetName, std::string& outETag)
{
    const std::string name = AssetText(assetName);
    return RunFunctionForm(kAssetFacade, AssetRead(Corvo::kGetAssetETagCode, name),
                           [&](BaseServiceManager& client, const std::string&) {
                               // Only the code is changed: after a 302 the caller sees 0 and finds
                               // in outETag what the client has put there.
                               return WithoutRedirect(Assets(client).GetAssetETag(nullptr, name, outETag));
                           });
}

int32_t Tolmar::AssetGetETag(TolmarRequest& request)
{
    return RunRequestForm(
        kAssetFacade, request, Corvo::kGetAssetETagCode, {{"asset_name", Json::stringValue, false, false, true}}, false,
        [&](BaseServiceManager& client, const std::string&) {
            std::string eTag;
            // The redirect is mapped before the result leaves the lambda, so the request form and
            // the function form report the same codes.
            const int32_t result =
                WithoutRedirect(Assets(client).GetAssetETag(&request, AssetParameter(request, "asset_name"), eTag));
            request.SetResponseText(eTag);
            return result;
        });
}

}  // namespace tolmar
