#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <json/value.h>

#include "tolmar/ServiceFacade.h"
#include "tolmar/ServiceResponse.h"

namespace tolmar {

class Pellam;
class TolmarRequest;

// The inputs of one social operation under its request form's parameter
// names, whichever form supplied them, with the defaults of absent ones.
class SocialArguments {
public:
    SocialArguments(const Json::Value& values, const std::map<std::string, std::string>* extraFields)
        : mValues(values), mExtraFields(extraFields)
    {
    }

    // Empty when absent or not a text.
    std::string Text(const char* name) const
    {
        const Json::Value& value = Member(name);
        return value.isString() ? value.asString() : std::string();
    }
    // 0 when absent or not an unsigned 32-bit number.
    uint32_t Unsigned(const char* name) const
    {
        const Json::Value& value = Member(name);
        return value.isUInt() ? value.asUInt() : 0;
    }
    int32_t Signed(const char* name, int32_t absent) const
    {
        const Json::Value& value = Member(name);
        return value.isInt() ? value.asInt() : absent;
    }
    // jsoncpp's boolean reading of what converts to one; false otherwise, a
    // text included.
    bool Flag(const char* name) const
    {
        const Json::Value& value = Member(name);
        return value.isConvertibleTo(Json::booleanValue) && value.asBool();
    }
    const std::map<std::string, std::string>& ExtraFields() const
    {
        static const std::map<std::string, std::string> kNone;
        return mExtraFields != nullptr ? *mExtraFields : kNone;
    }

private:
    const Json::Value& Member(const char* name) const
    {
        static const Json::Value kAbsent;
        return mValues.isObject() && mValues.isMember(name) ? mValues[name] : kAbsent;
    }

    const Json::Value& mValues;
    const std::map<std::string, std::string>* mExtraFields;
};

// What a social operation hands back.
enum class SocialAnswer : int32_t {
    // The result only.
    kCode,
    // Entries of the operation's kind, one per element of an array body.
    kList,
    // As kList in the request form; the function form appends the whole body
    // as one entry, and a body that is not JSON is -12.
    kObject,
    // The body's bytes.
    kBytes,
};

// How a function form names the target account it is given.
enum class SocialTarget : int32_t {
    kNone,
    // The target's account-type name, ":" and its user name.
    kCredential,
    // The same, or "me" for an empty user name or "me" (the feed).
    kOwner,
    // The same, or "me" for an empty user name (the member operations' own
    // forms).
    kSelfWhenEmpty,
};

// One key of a queued typed record and the parameter it supplies. The key
// "targetUsername" (with "targetAccountType") supplies the target.
struct SocialTypedKey {
    const char* key;
    const char* parameter;
};

// The REST step: the arguments sent through the social client; the body is
// asked for only when the operation hands one back.
using SocialSend = int32_t (*)(Pellam& client, TolmarRequest* handle, const std::string& token,
                               const SocialArguments& arguments, uint8_t** data, int32_t* size);

// One operation of the social service, as both of its forms and the queued
// typed records run it.
struct SocialOperation {
    int32_t code;
    const char* name;
    // 4022 and 4023 have function forms only.
    bool requestForm;
    // The request form's checks in order; the function forms pass the same
    // names, so empty path identifiers and enumerations out of their lists
    // are refused there too.
    std::vector<RequestParameter> parameters;
    // The login scopes of each form; null for the operation that neither
    // logs in nor sends a token.
    const char* requestScope;
    const char* functionScope;
    SocialAnswer answer;
    int32_t requestKind;
    int32_t functionKind;
    // Whether the request's additional fields go out after the pairs.
    bool extraFields;
    SocialTarget target;
    const char* targetParameter;
    std::vector<SocialTypedKey> typedKeys;
    SocialSend send;
};

// The two forms of a social operation, run from its row: the request form
// on a handle's parameters, the function form on the same parameters made
// from typed arguments. The function form's outputs are the caller's list
// (for list and object answers) or its body block (for the bytes answer);
// either may be null.
int32_t RunSocialRequestForm(const SocialOperation& operation, TolmarRequest& request);
int32_t RunSocialFunctionForm(const SocialOperation& operation, int32_t accountType, const Json::Value& arguments,
                              const std::map<std::string, std::string>* extraFields,
                              std::vector<ServiceResponse>* outList, uint8_t** data, int32_t* size);

// The credential a function form sends for a target account, by the row's
// target rule.
std::string MakeSocialCredential(const SocialOperation& operation, int32_t targetAccountType,
                                 const std::string& targetUsername);

// Every social operation, codes 4001 to 4040 in order.
const std::vector<SocialOperation>& GetSocialOperations();
// Null for a code outside the service.
const SocialOperation* FindSocialOperation(int32_t code);

}  // namespace tolmar
