#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <json/value.h>

#include "tolmar/ServiceResponse.h"

namespace tolmar {

struct SocialOperation;
class TolmarRequest;

// The two forms of a social operation, run from its row of the table: the
// request form on a handle's parameters, the function form on the same
// parameters made from typed arguments. The function form's outputs are
// the caller's list (for list and object answers) or its body block (for
// the bytes answer); either may be null.
int32_t RunSocialRequestForm(const SocialOperation& operation, TolmarRequest& request);
int32_t RunSocialFunctionForm(const SocialOperation& operation, int32_t accountType, const Json::Value& arguments,
                              const std::map<std::string, std::string>* extraFields,
                              std::vector<ServiceResponse>* outList, uint8_t** data, int32_t* size);

// The credential a function form sends for a target account, by the row's
// target rule.
std::string MakeSocialCredential(const SocialOperation& operation, int32_t targetAccountType,
                                 const std::string& targetUsername);

// Puts the social operations into the dispatch tables: a typed operation
// for every code from 4001 to 4040 and the request forms that the handle
// worker runs (none for 4022 and 4023).
void RegisterSocialOperations();

}  // namespace tolmar
