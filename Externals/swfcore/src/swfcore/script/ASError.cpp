/*
 * Implements the script error object: the constructor function stores a string message, and the
 * object gives it back as text or as a standard member.
 */
#include "swfcore/script/ASError.h"

#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/FunctionCall.h"

namespace swfcore {

namespace {

constexpr int32_t kErrorMessageMember = 88;

}  // namespace

const char* ASError::toString()
{
    // The text is built in a member, so the returned pointer holds until the next call or the
    // object's end.
    mText = "[Error] ";
    mText.append(mMessage.c_str());
    return mText.c_str();
}

bool ASError::getStandardMember(int32_t index, ASValue& result)
{
    if (index != kErrorMessageMember) {
        return ASObject::getStandardMember(index, result);
    }
    result.setString(mMessage);
    return true;
}

ASObject* make_error_object(Player* player)
{
    void* block = swf_new(sizeof(ASError));
    return block != nullptr ? new (block) ASError(player) : nullptr;
}

void as_global_error_ctor(const FunctionCall& call)
{
    auto* error = as_cast<ASError::kErrorId, ASError>(call.thisObject);
    if (error == nullptr) {
        return;
    }
    const ASValue& message = call.arg(0);
    // A missing or non-string argument clears the message.
    error->setMessage(call.nargs > 0 && message.isString() ? message.getStringRef() : String());
}

}  // namespace swfcore
