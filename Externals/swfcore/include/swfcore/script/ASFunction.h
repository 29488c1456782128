#pragma once

#include "swfcore/script/ASObject.h"

namespace swfcore {

// The base of every callable object (class id 5): it serves "prototype" as a
// standard member and adds the call operation.
class ASFunction : public ASObject {
public:
    explicit ASFunction(Player* player) : ASObject(player) {}

    bool is(int32_t classId) const override { return classId == kFunctionId || classId == kObjectId; }
    // Valid until the next call.
    const char* toString() override;
    const char* typeOf() override { return "function"; }
    bool getStandardMember(int32_t index, ASValue& result) override;
    bool setStandardMember(int32_t index, const ASValue& value) override;
    void pushReferents(Player& player) override;
    void clearRefs(int32_t mark) override;
    virtual void call(FunctionCall& call) = 0;

    ASObject* getPrototypeObject() const { return mPrototypeObject.get(); }
    void setPrototypeObject(ASObject* prototype) { mPrototypeObject = prototype; }

protected:
    ~ASFunction() override = default;

private:
    StrongRef<ASObject> mPrototypeObject;
};

}  // namespace swfcore
