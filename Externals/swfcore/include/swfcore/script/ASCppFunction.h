#pragma once

#include <cstdint>

#include "swfcore/script/ASFunction.h"

namespace swfcore {

// A function written in the host language (class id 6): a callback and a
// user-data word handed to it in the call record.
class ASCppFunction : public ASFunction {
public:
    ASCppFunction(Player* player, NativeFunction callback, uintptr_t userData);

    bool is(int32_t classId) const override { return classId == kCppFunctionId || ASFunction::is(classId); }
    bool getMember(const String& name, ASValue& result) override;
    void call(FunctionCall& call) override;

    NativeFunction getCallback() const { return mCallback; }
    uintptr_t getUserData() const { return mUserData; }

protected:
    ~ASCppFunction() override = default;

private:
    NativeFunction mCallback;
    uintptr_t mUserData;
};

inline ASCppFunction* as_cpp_function_cast(ASObject* object)
{
    return as_cast<ASObject::kCppFunctionId, ASCppFunction>(object);
}

}  // namespace swfcore
