#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/core/String.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/core/WeakRef.h"
#include "swfcore/script/ASFunction.h"
#include "swfcore/script/FunctionCall.h"

namespace swfcore {

class ASPackage;
class InstanceInfo;
class TraitsInfo;
class abc_def;

// An AS3 class object (class id 45): its name, the factory of its native
// instances, its constructor function, its base class and the static
// members the built-in classes add. Calling the class calls the
// constructor. A bytecode class also names its instance info in its
// definition; its static initialisation lays out the slots, installs the
// static traits on the class object and runs the class initialiser once.
class ASClass : public ASFunction {
public:
    // Makes the native object of an instance.
    using InstanceFactory = ASObject* (*)(Player* player);
    // The most levels of bases and interfaces above a class, itself
    // included: initialisation, layout and the subclass test walk them
    // recursively, and every class keeps its chain.
    static constexpr int32_t kMaxDepth = 64;

    ASClass(Player* player, ASClass* base, const char* name, InstanceFactory factory, const ASValue& constructor);
    // A built-in class: no base.
    static ASClass* createBuiltin(Player* player, const char* name, InstanceFactory factory, const ASValue& constructor,
                                  bool reuseInstances = false);

    bool is(int32_t classId) const override { return classId == kClassId || ASFunction::is(classId); }
    // "<class name>", valid until the next call.
    const char* toString() override;
    // The class itself under its own name, else as any object.
    bool getMember(const String& name, ASValue& result) override;
    void pushReferents(Player& player) override;
    // Besides the base's references, a class that is itself unreachable
    // lets go of its chain (it heads it) and of its pool (whose instances
    // hold it).
    void clearRefs(int32_t mark) override;
    // The constructor under the class's name, with the call's this object,
    // arguments and environment.
    void call(FunctionCall& call) override;

    // Static members: this class's table, then each base's; the first hit
    // is copied out.
    bool findStatic(const String& name, ASValue& result);
    void addStatic(const String& name, const ASValue& value);
    // A native method of the built-in class, not enumerable; instances find
    // it through their class.
    void addMethod(const char* name, NativeFunction native);
    // True when `other` is this class, one of its bases, or an interface
    // any of them implements (or a base of one).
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
    // Static initialisation, whether due or not (each class's initialiser
    // is dropped after its one run).
    void staticInit();
    bool isInitialised() const { return mInitialised; }
    ASClass* getBase() { return mBase.get(); }
    ASFunction* getConstructor() const { return mConstructor.get(); }
    InstanceFactory getInstanceFactory() const { return mFactory; }

    // A new native object for an instance (from the pool when instances are
    // reused), or null without a factory. initInstance then gives it this
    // class and the instance traits of the chain; the caller runs the
    // constructor.
    ASObject* createInstance(Player* player);
    void initInstance(ASObject* object);

    // The class's records in its bytecode definition.
    void setDefinition(abc_def* definition, int32_t classIndex);
    abc_def* getDefinition() const;
    InstanceInfo* getInstanceInfo() const;
    TraitsInfo* getClassInfo() const;
    void addInterface(ASClass* implemented);
    // 1 for a class without base or interfaces, else one more than the
    // deepest of them.
    int32_t getDepth() const { return mDepth; }
    // This class first, then each base; built by static initialisation.
    const Array<ASClass*>& getChain() const { return mChainView; }

    // Makes a native callback run in place of the bytecode of a static
    // method; false when the class has not initialised, or lacks the method.
    static bool setNativeMethod(ASClass* asClass, const char* methodName, NativeFunction callback, uintptr_t userData);
    // Append the name ids of the instance (or static) traits, and of each
    // base's with `withBases`.
    void collectInstanceTraitNames(Array<int32_t>& names, bool withBases);
    void collectStaticTraitNames(Array<int32_t>& names, bool withBases);

    // Calling a primitive class converts through its constructor rather
    // than casting.
    void setPrimitive(bool primitive) { mPrimitive = primitive; }
    bool isPrimitive() const { return mPrimitive; }
    bool reusesInstances() const { return mReuseInstances; }
    int32_t getPoolSize() const { return mPool.size(); }
    void setCharacterId(int32_t id) { mCharacterId = id; }
    int32_t getCharacterId() const { return mCharacterId; }
    // The character definition a movie's SymbolClass tag bound to the class
    // (observed, not kept alive), or null. Definitions belong to the movie
    // reader above this layer, so the class knows them as objects.
    void setLinkedDefinition(ASObject* definition) { mLinkedDefinition = definition; }
    ASObject* getLinkedDefinition() const { return mLinkedDefinition.get(); }

protected:
    ~ASClass() override;

private:
    void buildChain();

    String mName;
    InstanceFactory mFactory;
    StrongRef<ASFunction> mConstructor;
    WeakRef<abc_def> mDefinition;
    int32_t mClassIndex = -1;
    WeakRef<ASClass> mBase;
    mutable WeakRef<ASPackage> mPackage;
    // Counted so that the bases outlive the walk; the first entry is this
    // class, a cycle that clearRefs breaks.
    Array<StrongRef<ASClass>> mChain;
    Array<ASClass*> mChainView;
    Array<StrongRef<ASClass>> mInterfaces;
    MemberTable mStatics;
    bool mStaticInitPending = false;
    bool mInitialised = false;
    bool mPrimitive = false;
    bool mReuseInstances = false;
    int32_t mCharacterId = -1;
    mutable WeakRef<ASObject> mLinkedDefinition;
    int32_t mDepth = 1;
    Array<StrongRef<ASObject>> mPool;
};

inline ASClass* as_class_cast(ASObject* object)
{
    return as_cast<ASObject::kClassId, ASClass>(object);
}

}  // namespace swfcore
