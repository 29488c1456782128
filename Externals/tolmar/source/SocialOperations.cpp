/*
 * Runs the social operations from either kind of queued request and registers them by code. One
 * pair of functions serves all of them: RunSocialTyped and RunSocialHandle look up the operation's
 * row by the request code, so the row decides what happens. The typed path first rebuilds the
 * arguments from the record under the request form's names; the handle path passes the request on
 * as it is.
 */
#include "SocialOperations.h"

#include <cstdlib>
#include <cstring>

#include "tolmar/RequestDispatch.h"
#include "tolmar/SocialOperation.h"
#include "tolmar/Tolmar.h"
#include "tolmar/TolmarRequest.h"
#include "tolmar/TypedRequest.h"

namespace tolmar {

namespace {

// The JSON type the row's request form gives a parameter; the typed
// record's integers are signed whatever the parameter takes.
Json::ValueType SocialParameterType(const SocialOperation& operation, const char* name)
{
    for (const RequestParameter& parameter : operation.parameters) {
        if (std::strcmp(parameter.name, name) == 0) {
            return parameter.type;
        }
    }
    // A name the row lacks counts as boolean and so takes the default branch in ReadSocialRecord.
    return Json::booleanValue;
}

// A queued typed record's inputs under the request form's names; a key
// that is absent or of another kind is left out, so the form's default
// holds for it.
Json::Value ReadSocialRecord(const SocialOperation& operation, const TypedRequest& record)
{
    Json::Value arguments(Json::objectValue);
    for (const SocialTypedKey& entry : operation.typedKeys) {
        if (std::strcmp(entry.key, "targetUsername") == 0) {
            const Json::Value& type = record.parameters["targetAccountType"];
            const Json::Value& name = record.parameters[entry.key];
            // Two inputs make one argument here: targetAccountType, or -1 when it is no integer,
            // and the name, or an empty text. That is why this key skips the type switch.
            arguments[entry.parameter] = MakeSocialCredential(operation, type.isInt() ? type.asInt() : -1,
                                                              name.isString() ? name.asString() : std::string());
            continue;
        }
        const Json::Value& value = record.parameters[entry.key];
        switch (SocialParameterType(operation, entry.parameter)) {
        case Json::stringValue:
            if (value.isString()) {
                arguments[entry.parameter] = value;
            }
            break;
        case Json::uintValue:
            // isUInt goes by value, not by stored type: a signed 5 passes and is stored as
            // unsigned, while -1 is left out.
            if (value.isUInt()) {
                arguments[entry.parameter] = value.asUInt();
            }
            break;
        case Json::intValue:
            if (value.isInt()) {
                arguments[entry.parameter] = value.asInt();
            }
            break;
        default:
            if (value.isConvertibleTo(Json::booleanValue)) {
                arguments[entry.parameter] = value.asBool();
            }
            break;
        }
    }
    return arguments;
}

int32_t RunSocialTyped(TypedRequest& record)
{
    const SocialOperation* operation = FindSocialOperation(record.requestCode);
    if (operation == nullptr) {
        return kResultNoOperation;
    }
    const Json::Value& accountType = record.parameters["accountType"];
    std::vector<ServiceResponse> scratchList;
    // Outputs the caller left null are pointed at locals, so the call below has somewhere to
    // write. Data and size are chosen separately.
    auto* list =
        record.listOutput != nullptr ? static_cast<std::vector<ServiceResponse>*>(record.listOutput) : &scratchList;
    uint8_t* scratchData = nullptr;
    int32_t scratchSize = 0;
    auto** data = record.dataOutput != nullptr ? static_cast<uint8_t**>(record.dataOutput) : &scratchData;
    auto* size = record.sizeOutput != nullptr ? static_cast<int32_t*>(record.sizeOutput) : &scratchSize;
    const int32_t result = RunSocialFunctionForm(*operation, accountType.isInt() ? accountType.asInt() : -1,
                                                 ReadSocialRecord(*operation, record), nullptr, list, data, size);
    // Still null when the caller supplied the data pointer, and free does nothing then; the
    // caller's buffer is left alone.
    std::free(scratchData);
    return result;
}

int32_t RunSocialHandle(TolmarRequest& request)
{
    const SocialOperation* operation = FindSocialOperation(request.GetRequestCode());
    // Rows without a request form are refused here as well as left out of the handle table below.
    if (operation == nullptr || !operation->requestForm) {
        return kResultNoOperation;
    }
    return RunSocialRequestForm(*operation, request);
}

}  // namespace

void RegisterSocialOperations()
{
    for (const SocialOperation& operation : GetSocialOperations()) {
        SetTypedOperation(operation.code, &RunSocialTyped);
        if (operation.requestForm) {
            SetHandleOperation(operation.code, &RunSocialHandle);
        }
    }
}

}  // namespace tolmar
