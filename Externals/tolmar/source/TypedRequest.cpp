/*
 * Ends a request by reporting its result to the callback, if one is set, and then deleting it; a
 * null request is ignored.
 */
#include "tolmar/TypedRequest.h"

namespace tolmar {

void FinishTypedRequest(int32_t result, TypedRequest* request, const std::string& message)
{
    if (request == nullptr) {
        return;
    }
    if (request->callback != nullptr) {
        request->callback(request->requestCode, message, result, request->userData);
    }
    // The caller's pointer dangles from here on.
    delete request;
}

void TypedRequest::Finish(int32_t result, TypedRequest* request, const std::string& message)
{
    FinishTypedRequest(result, request, message);
}

}  // namespace tolmar
