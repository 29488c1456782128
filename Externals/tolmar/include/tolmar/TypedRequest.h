#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <json/value.h>

#include "tolmar/MessageOptions.h"
#include "tolmar/RequestCallback.h"

namespace tolmar {

// One queued call of the function-style interface: what the operation was
// asked (its parameters by name and the caller's output pointers) and whom
// to tell. Owned by its queue, then by the worker that runs it.
struct TypedRequest {
    void* userData = nullptr;
    RequestCallback callback = nullptr;
    int32_t requestCode = 0;
    Json::Value parameters{Json::objectValue};
    void* listOutput = nullptr;
    void* secondOutput = nullptr;
    void* dataOutput = nullptr;
    void* sizeOutput = nullptr;
    // What the message sends read beside the parameters; none when absent.
    std::unique_ptr<MessageOptions> messageContent;
    // Name to text: the filters of a room listing.
    std::map<std::string, std::string> additionalFields;

    // FinishTypedRequest under the name the queues' callers know.
    static void Finish(int32_t result, TypedRequest* request, const std::string& message);
};

// Calls the record's callback, when there is one, with (code, message,
// result, user data), then frees the record.
void FinishTypedRequest(int32_t result, TypedRequest* request, const std::string& message);

}  // namespace tolmar
