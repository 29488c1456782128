#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <json/value.h>

#include "tolmar/RequestCallback.h"
#include "tolmar/ServiceResponse.h"

namespace tolmar {

class BaseServiceManager;

// What the shared steps of the service operations need to know of one
// service: the name the locator knows it by, its slot (which gives its
// queue, its slot lock and its facade lock), the locate code its pending
// location carries, the scope its operations log in with, and how its REST
// client is made. Each service keeps one of these as a constant.
struct ServiceFacade {
    using MakeClient = BaseServiceManager* (*)(const std::string& clientId, const std::string& address);

    const char* serviceName;
    int32_t slot;
    int32_t locateCode;
    const char* scope;
    MakeClient makeClient;
};

// Appends the entries of a response body to `out`, each with `kind`: one per
// element of a JSON array, none for null, else one holding the whole value.
// -12 and nothing appended when the body is not JSON; else 0.
int32_t ParseResponseEntries(std::vector<ServiceResponse>& out, const uint8_t* body, int32_t length, int32_t kind);
int32_t ParseResponseEntries(std::vector<ServiceResponse>& out, const std::string& body, int32_t kind);

// Whose data an operation acts on: "me", unless a user name other than "me"
// is given, then the account-type name of `forCredentials`, ":" and it.
std::string GetOwnerText(int32_t forCredentials, const std::string& forUsername);

// One call of a function form, for the shared steps: what is checked, what
// a queued copy stores, and whom it tells.
struct FunctionCall {
    int32_t requestCode = 0;
    int32_t accountType = 0;
    // Texts the operation cannot go without: an empty one gives -22.
    std::vector<std::string> requiredTexts;
    // The inputs under their parameter names, for a queued copy.
    Json::Value parameters{Json::objectValue};
    void* listOutput = nullptr;
    void* secondOutput = nullptr;
    void* dataOutput = nullptr;
    void* sizeOutput = nullptr;
    bool async = false;
    RequestCallback callback = nullptr;
    void* userData = nullptr;
    // False for the operations that send no token (their start step is the
    // create-client step alone).
    bool needsToken = true;
};

// One declared parameter of a request form.
struct RequestParameter {
    const char* name;
    Json::ValueType type;
    // May also be absent or null.
    bool optional = false;
    // An account type: an integer from 0 to 19.
    bool accountType = false;
    // A text that may not be empty (a key, an owner or a name that a path
    // is built from).
    bool nonEmpty = false;
    // When 0 or more, an integer from 0 to this bound.
    int32_t upperBound = -1;
};

// The REST step of an operation: the slot's client (counted in for the
// call), the access token (empty when the operation needs none). It sends,
// waits and hands the outputs back, and answers the result.
using ServiceSend = std::function<int32_t(BaseServiceManager& client, const std::string& token)>;

}  // namespace tolmar
