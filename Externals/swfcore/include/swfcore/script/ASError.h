#pragma once

#include "swfcore/core/String.h"
#include "swfcore/script/ASObject.h"

namespace swfcore {

struct FunctionCall;

// An instance of the top-level class Error (class id 48): its message, read
// as the standard member `message`, and "[Error] <message>" as its text.
class ASError : public ASObject {
public:
    static constexpr int32_t kErrorId = 48;

    explicit ASError(Player* player) : ASObject(player) {}

    bool is(int32_t classId) const override { return classId == kErrorId || ASObject::is(classId); }
    // Kept in the object, so that messages of any length convert; valid
    // until the next call on this error.
    const char* toString() override;
    bool getStandardMember(int32_t index, ASValue& result) override;

    const String& getMessage() const { return mMessage; }
    void setMessage(const String& message) { mMessage = message; }

private:
    String mMessage;
    String mText;
};

// The instance factory of Error: a new error with the empty message, or
// null when out of memory.
ASObject* make_error_object(Player* player);
// Error's constructor: the message is argument 0 when that is a string
// value, the empty text otherwise.
void as_global_error_ctor(const FunctionCall& call);

}  // namespace swfcore
