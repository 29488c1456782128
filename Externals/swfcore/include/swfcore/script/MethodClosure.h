#pragma once

#include "swfcore/core/StrongRef.h"
#include "swfcore/script/ASFunction.h"

namespace swfcore {

// A method bound to the object it was read from (class id 9): calling it
// calls the function with that object as this, whatever this the caller
// gives. It keeps both alive.
class MethodClosure : public ASFunction {
public:
    MethodClosure(Player* player, ASFunction* function, ASObject* thisObject);

    bool is(int32_t classId) const override { return classId == kMethodClosureId || ASFunction::is(classId); }
    // "<function text> (binding)", valid until the next call.
    const char* toString() override;
    // The methods of AS3 functions ("call"), then the ordinary members.
    bool getMember(const String& name, ASValue& result) override;
    void pushReferents(Player& player) override;
    void clearRefs(int32_t mark) override;
    void call(FunctionCall& call) override;

    ASFunction* getFunction() const { return mFunction.get(); }
    ASObject* getThisObject() const { return mThisObject.get(); }

protected:
    ~MethodClosure() override;

private:
    StrongRef<ASFunction> mFunction;
    StrongRef<ASObject> mThisObject;
};

}  // namespace swfcore
