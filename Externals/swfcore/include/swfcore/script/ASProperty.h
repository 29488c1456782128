#pragma once

#include "swfcore/core/RefCounted.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/script/ASFunction.h"

namespace swfcore {

// The object behind a property value: a getter and a setter function, called
// whenever the value is read or written.
class ASProperty : public RefCounted {
public:
    // Each half keeps the value's object when that is a function.
    ASProperty(const ASValue& getter, const ASValue& setter);

    ASFunction* getGetter() const { return mGetter.get(); }
    ASFunction* getSetter() const { return mSetter.get(); }
    // Without a getter the result stays as the caller prepared it.
    void get(ASObject* target, ASValue& result) const;
    // The setter gets the value as its one argument; what it returns is
    // dropped.
    void set(ASObject* target, const ASValue& value) const;

protected:
    ~ASProperty() override;

private:
    StrongRef<ASFunction> mGetter;
    StrongRef<ASFunction> mSetter;
};

// The getter and setter protocol, shared with AS3 getter/setter pairs: each
// call runs on an environment of the target's Player, with one extra count
// on the target and a this value holding it.
void call_getter(ASFunction& getter, ASObject* target, ASValue& result);
void call_setter(ASFunction& setter, ASObject* target, const ASValue& value);

}  // namespace swfcore
