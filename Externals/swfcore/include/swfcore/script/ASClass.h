#pragma once

#include <cstdint>

#include "swfcore/core/String.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/core/WeakRef.h"
#include "swfcore/script/ASFunction.h"

namespace swfcore {

class ASPackage;

// An AS3 class object (class id 45): its name, the factory of its native
// instances, its constructor function, its base class and the static
// members the built-in classes add. Calling the class calls the
// constructor. Bytecode classes (traits, instance info, static
// initialisation) build on this.
class ASClass : public ASFunction {
public:
    // Makes the native object of an instance.
    using InstanceFactory = ASObject* (*)(Player* player);

    ASClass(Player* player, ASClass* base, const char* name, InstanceFactory factory, const ASValue& constructor);
    // A built-in class: no base.
    static ASClass* createBuiltin(Player* player, const char* name, InstanceFactory factory,
                                  const ASValue& constructor);

    bool is(int32_t classId) const override { return classId == kClassId || ASFunction::is(classId); }
    // "<class name>", valid until the next call.
    const char* toString() override;
    // The class itself under its own name, else as any object.
    bool getMember(const String& name, ASValue& result) override;
    void pushReferents(Player& player) override;
    void clearRefs(int32_t mark) override;
    // The constructor under the class's name, with the call's this object,
    // arguments and environment.
    void call(FunctionCall& call) override;

    // Static members: this class's table, then each base's; the first hit
    // is copied out.
    bool findStatic(const String& name, ASValue& result);
    void addStatic(const String& name, const ASValue& value);
    // True for the class itself and for every class deriving from it.
    bool isSubclassOf(ASClass* other);

    const String& getName() const { return mName; }
    // The package's name, a point and the class name; the class name alone
    // in the top-level package or outside any.
    void getQualifiedName(String& result) const;
    // Set by ASPackage::addClass; the package does not outlive its registry.
    void setPackage(ASPackage* package);
    ASPackage* getPackage() const;

    // Bytecode classes start with their static initialisation pending; the
    // first use that asks for it runs the base's first, then this class's,
    // and tells the Player's RenderFX. Built-in classes have none.
    void setStaticInitPending(bool pending) { mStaticInitPending = pending; }
    bool isStaticInitPending() const { return mStaticInitPending; }
    void runStaticInitIfDue();
    ASClass* getBase() { return mBase.get(); }
    ASFunction* getConstructor() const { return mConstructor.get(); }
    InstanceFactory getInstanceFactory() const { return mFactory; }

protected:
    ~ASClass() override;

private:
    String mName;
    InstanceFactory mFactory;
    StrongRef<ASFunction> mConstructor;
    WeakRef<ASClass> mBase;
    MemberTable mStatics;
    mutable WeakRef<ASPackage> mPackage;
    bool mStaticInitPending = false;
};

inline ASClass* as_class_cast(ASObject* object)
{
    return as_cast<ASObject::kClassId, ASClass>(object);
}

}  // namespace swfcore
