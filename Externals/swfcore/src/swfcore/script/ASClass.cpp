/*
 * Implements the script class object: it is built with a base and a factory, tied to its compiled
 * records by setDefinition, and made usable by staticInit. Static initialisation brings the base
 * up first, builds the base chain, links overriding methods to the ones they override, and then
 * runs the class's initialiser. Instances come from createInstance, and initInstance then installs
 * traits along that chain, so it triggers initialisation if it has not happened yet. A class
 * without instance records skips layout and traits and works from its factory and the table of
 * native statics.
 */
#include "swfcore/script/ASClass.h"

#include <cstdio>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/script/ASCppFunction.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/InstanceInfo.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/script/TraitsInfo.h"
#include "swfcore/script/abc_def.h"
#include "swfcore/script/as_3_function.h"

namespace swfcore {

namespace {

// One text for every class; callers copy it at once.
char sClassText[128];

}  // namespace

// A class without a base has depth 1 and each base adds one, so a class whose base has depth 2
// gets depth 3. The factory may be null, in which case createInstance can only produce linked
// sprites. If the prototype cannot be allocated, the class is still built, with a null prototype.
ASClass::ASClass(Player* player, ASClass* base, const char* name, InstanceFactory factory, const ASValue& constructor)
    : ASFunction(player), mName(name), mFactory(factory), mConstructor(constructor.toFunction()), mBase(base)
{
    mDepth = base != nullptr ? base->mDepth + 1 : 1;
    void* block = swf_new(sizeof(ASObject));
    setPrototypeObject(block != nullptr ? new (block) ASObject(player) : nullptr);
}

// Makes a class with no base and no definition, so getInstanceInfo returns null for it and its
// depth starts at 1. Returns null when memory runs out. With reuseInstances set, createInstance
// recycles objects through the pool.
ASClass* ASClass::createBuiltin(Player* player, const char* name, InstanceFactory factory, const ASValue& constructor,
                                bool reuseInstances)
{
    void* block = swf_new(sizeof(ASClass));
    ASClass* made = block != nullptr ? new (block) ASClass(player, nullptr, name, factory, constructor) : nullptr;
    if (made != nullptr) {
        made->mReuseInstances = reuseInstances;
    }
    return made;
}

// For package "a.b" and class "C" the result is "a.b.C". Without a package, or with one whose name
// is empty, it is plain "C" with no leading dot.
void ASClass::getQualifiedName(String& result) const
{
    const ASPackage* package = getPackage();
    if (package == nullptr || package->getName().length() == 0) {
        result = mName;
        return;
    }
    result = package->getName();
    result.append(".");
    result.append(mName.c_str());
}

void ASClass::setPackage(ASPackage* package)
{
    mPackage = package;
}

ASPackage* ASClass::getPackage() const
{
    return mPackage.get();
}

// May be called repeatedly: staticInit clears the pending flag before doing anything else, so
// later calls do nothing.
void ASClass::runStaticInitIfDue()
{
    if (mStaticInitPending) {
        staticInit();
    }
}

// The index selects an entry in both the instance records and the class records of the definition,
// so the two values must belong together. An index out of range is not rejected here; the lookups
// below answer null for it.
void ASClass::setDefinition(abc_def* definition, int32_t classIndex)
{
    mDefinition = definition;
    mClassIndex = classIndex;
}

// The definition is held weakly, so this can turn null during the life of the class. Callers must
// test the result each time instead of assuming that setDefinition was enough.
abc_def* ASClass::getDefinition() const
{
    return const_cast<WeakRef<abc_def>&>(mDefinition).get();
}

// Null means there is no definition, it is gone, or the index lies outside 0 to getClassCount() -
// 1. staticInit and initInstance both take null as the sign that there are no traits to lay out or
// install.
InstanceInfo* ASClass::getInstanceInfo() const
{
    abc_def* abc = getDefinition();
    return abc != nullptr && mClassIndex >= 0 && mClassIndex < abc->getClassCount() ? &abc->getInstanceInfo(mClassIndex)
                                                                                    : nullptr;
}

TraitsInfo* ASClass::getClassInfo() const
{
    abc_def* abc = getDefinition();
    return abc != nullptr && mClassIndex >= 0 && mClassIndex < abc->getClassCount() ? &abc->getClassInfo(mClassIndex)
                                                                                    : nullptr;
}

// Keeps the depth above that of each interface as well as the base. A class of depth 2 that adds
// an interface of depth 3 moves to 4, while one of depth 1 leaves it at 2.
void ASClass::addInterface(ASClass* implemented)
{
    mInterfaces.push_back(StrongRef<ASClass>(implemented));
    if (implemented != nullptr && implemented->mDepth + 1 > mDepth) {
        mDepth = implemented->mDepth + 1;
    }
}

// Stores the chain from this class up to its root: for C extending B extending A it is C, B, A.
// initInstance walks it backwards and pushReferents marks it. The first strong entry is this class
// itself, a self-reference that holds its count up until clearRefs drops the chain.
void ASClass::buildChain()
{
    mChain.reserve(0);
    mChainView.reserve(0);
    // Bases are given at construction and exist before their subclasses,
    // so the walk ends.
    for (ASClass* c = this; c != nullptr; c = c->getBase()) {
        mChain.push_back(StrongRef<ASClass>(c));
        mChainView.push_back(c);
    }
}

// The order matters: the base must be initialised before its constructor is linked as the super
// function, and the static traits must be installed before the initialiser runs, since its body
// may use them. A class without instance records takes the short path and is announced only if it
// was still pending.
void ASClass::staticInit()
{
    // Set first: a base that names this class while it initialises must not
    // start it again.
    const bool wasPending = mStaticInitPending;
    mStaticInitPending = false;
    mInitialised = true;
    ASClass* base = mBase.get();
    Player* player = getPlayer();
    InstanceInfo* info = getInstanceInfo();
    if (info == nullptr) {
        // A built-in class has nothing to lay out. A script class whose
        // records are gone still initialises its bases and is announced.
        if (wasPending) {
            if (base != nullptr) {
                base->runStaticInitIfDue();
            }
            if (player != nullptr && player->getRenderFX() != nullptr) {
                player->getRenderFX()->onScriptInitialized(this);
            }
        }
        return;
    }
    abc_def* abc = getDefinition();
    TraitsInfo* classInfo = getClassInfo();
    setClass(this);
    setTraits(classInfo);
    // Replaces the constructor given at construction with the compiled one. A subclass reads it
    // through getConstructor, which is why the base is initialised before that link is made.
    mConstructor = abc->getMethod(info->iinit);
    buildChain();
    if (base != nullptr) {
        if (!base->mInitialised) {
            base->staticInit();
        }
        if (auto* constructor = as_cast<kAs3FunctionId, as_3_function>(mConstructor.get())) {
            constructor->setSuperFunction(base->getConstructor());
        }
        // Links each method, getter or setter to the nearest one it overrides. If C extends B
        // extends A and only A and C define a method, the walk passes B and links C's version to
        // A's. The kind is compared along with the name, so a getter is not linked to a setter of
        // the same name.
        for (int32_t i = 0; i < info->traits.size(); ++i) {
            const Trait& t = info->traits[i];
            as_3_function* f = t.isMethodLike() ? abc->getMethod(t.index) : nullptr;
            if (f == nullptr) {
                continue;
            }
            const String& name = abc->getRegistry()->getName(info->traitNameId(i));
            for (ASClass* b = base; b != nullptr; b = b->getBase()) {
                const InstanceInfo* baseInfo = b->getInstanceInfo();
                as_3_function* overridden =
                    baseInfo != nullptr ? TraitsInfo::findMethod(*baseInfo, name, t.kind()) : nullptr;
                if (overridden != nullptr) {
                    f->setSuperFunction(overridden);
                    break;
                }
            }
        }
    }
    abc->layoutInstanceSlots(*info, this);
    abc->layoutStaticSlots(*classInfo);
    abc->installTraits(this, *classInfo);
    if (as_3_function* cinit = abc->getMethod(classInfo->init)) {
        // Holds the initialiser through the call and past dropMethod below, which gives up the
        // definition's hold on it.
        const StrongRef<as_3_function> running(cinit);
        // A size hint of 0 selects the environment's inline stack. With no arguments pushed, the
        // index of the stack top is -1, the same stackSize() - 1 that call computes.
        ASEnvironment env(player, 0);
        ASValue result;
        call_method(result, ASValue(static_cast<ASObject*>(cinit)), &env, ASValue(static_cast<ASObject*>(this)), 0, -1,
                    "StaticInit");
        // Nothing above a static initialiser can catch what it throws.
        report_uncaught_exception(&env, "StaticInit");
        abc->dropMethod(classInfo->init);
    }
    if (player != nullptr && player->getRenderFX() != nullptr) {
        player->getRenderFX()->onScriptInitialized(this);
    }
}

// Tries a linked sprite first, then a pooled object, then the factory. If the sprite cannot be
// made, it falls through to the factory. The result can be null, and traits are not installed
// here; that is left to initInstance.
ASObject* ASClass::createInstance(Player* player)
{
    // A class SymbolClass bound to a sprite makes an instance of that
    // sprite, whose first frame its constructor then builds.
    if (ASObject* linked = mLinkedDefinition.get(); linked != nullptr && player != nullptr) {
        if (ASObject* sprite = player->createLinkedSprite(linked, mCharacterId)) {
            return sprite;
        }
    }
    if (mFactory == nullptr) {
        return nullptr;
    }
    if (!mReuseInstances) {
        return mFactory(player);
    }
    // Searches from the end. A chosen object moves to the last place: with a pool of A, B, C where
    // only A is free, the pool becomes B, C, A.
    for (int32_t i = mPool.size() - 1; i >= 0; --i) {
        ASObject* pooled = mPool[i].get();
        // Held by the pool alone: nothing else can see it change.
        if (pooled == nullptr || pooled->getRefCount() != 1) {
            continue;
        }
        // The shift below overwrites the slot that holds the only reference to this object.
        // Without this extra one it would be destroyed before it reaches the last slot.
        StrongRef<ASObject> keep(pooled);
        for (int32_t k = i; k + 1 < mPool.size(); ++k) {
            mPool[k] = mPool[k + 1];
        }
        mPool[mPool.size() - 1] = keep;
        if (player != nullptr) {
            // Brings the mark up to the current collection, because clearRefs treats an object
            // with an older mark as dead.
            pooled->setMark(player->getCollectionMark());
        }
        return pooled;
    }
    ASObject* made = mFactory(player);
    if (made == nullptr) {
        return nullptr;
    }
    mPool.push_back(StrongRef<ASObject>(made));
    if (player != nullptr) {
        // The pool owns it now: the collector must not free it.
        player->removeHeapObject(made);
    }
    return made;
}

// Runs at most once for an object with traits, because a non-null traits pointer ends it at once.
// The class pointer is set even when there are no instance records, so built-in objects still know
// their class.
void ASClass::initInstance(ASObject* object)
{
    if (object == nullptr || object->getTraits() != nullptr) {
        return;
    }
    object->setClass(this);
    InstanceInfo* info = getInstanceInfo();
    if (info == nullptr) {
        return;
    }
    // The chain walked below is filled by staticInit. Without this step the first instance of an
    // uninitialised class would find it empty and get no traits.
    if (!mInitialised) {
        staticInit();
    }
    object->setTraits(info);
    // Goes from the root base down to this class, so base traits are in place before those of the
    // derived classes are installed over them.
    for (int32_t i = mChainView.size() - 1; i >= 0; --i) {
        if (const InstanceInfo* classInfo = mChainView[i]->getInstanceInfo()) {
            classInfo->abc->installTraits(object, *classInfo);
        }
    }
}

// Gives a static method of an initialised class a native body. Only the class's own static records
// are searched, and only plain methods, so instance methods, accessors and inherited statics give
// false. False also means that memory ran out, and the method then keeps its old body.
bool ASClass::setNativeMethod(ASClass* asClass, const char* methodName, NativeFunction callback, uintptr_t userData)
{
    TraitsInfo* classInfo = asClass != nullptr && asClass->mInitialised ? asClass->getClassInfo() : nullptr;
    if (classInfo == nullptr || methodName == nullptr) {
        return false;
    }
    as_3_function* f = TraitsInfo::findMethod(*classInfo, String(methodName), Trait::kMethod);
    if (f == nullptr) {
        return false;
    }
    void* block = swf_new(sizeof(ASCppFunction));
    if (block == nullptr) {
        return false;
    }
    f->setNativeOverride(new (block) ASCppFunction(asClass->getPlayer(), callback, userData));
    return true;
}

namespace {

// Appends without clearing the array or looking for duplicates, so a name declared by both a class
// and its base appears twice when bases are included.
void appendTraitNames(const TraitsInfo* list, Array<int32_t>& names)
{
    if (list == nullptr) {
        return;
    }
    for (int32_t i = 0; i < list->traits.size(); ++i) {
        names.push_back(list->traitNameId(i));
    }
}

}  // namespace

// Lists this class's names before those of its bases. Without withBases the loop step yields null,
// so it ends after one turn.
void ASClass::collectInstanceTraitNames(Array<int32_t>& names, bool withBases)
{
    for (ASClass* c = this; c != nullptr; c = withBases ? c->getBase() : nullptr) {
        appendTraitNames(c->getInstanceInfo(), names);
    }
}

void ASClass::collectStaticTraitNames(Array<int32_t>& names, bool withBases)
{
    for (ASClass* c = this; c != nullptr; c = withBases ? c->getBase() : nullptr) {
        appendTraitNames(c->getClassInfo(), names);
    }
}

// Releases the members in a chosen order, not in the reverse order of their declaration: pooled
// instances go first, while the base and the constructor are still held.
ASClass::~ASClass()
{
    mPool.reserve(0);
    mInterfaces.reserve(0);
    mChainView.reserve(0);
    mChain.reserve(0);
    mPackage = nullptr;
    mStatics.clear();
    mBase = nullptr;
    mConstructor = nullptr;
}

const char* ASClass::toString()
{
    snprintf(sClassText, sizeof sClassText, "<class %s>", mName.c_str());
    return sClassText;
}

// The class answers to its own name, so code running with the class as its scope can refer to it.
// Other names go straight to ASObject, past ASFunction.
bool ASClass::getMember(const String& name, ASValue& result)
{
    if (name == mName) {
        result.setObject(this);
        return true;
    }
    return ASObject::getMember(name, result);
}

// Reports what the class keeps alive to the collector. Pooled objects must be included here
// because createInstance took them off the player's heap list. Statics that hold no object are
// skipped.
void ASClass::pushReferents(Player& player)
{
    ASFunction::pushReferents(player);
    for (ASClass* c : mChainView) {
        player.pushMarked(c);
    }
    for (const StrongRef<ASClass>& c : mInterfaces) {
        player.pushMarked(c.get());
    }
    for (const StrongRef<ASObject>& pooled : mPool) {
        player.pushMarked(pooled.get());
    }
    if (mConstructor) {
        player.pushMarked(mConstructor.get());
    }
    for (const auto& entry : mStatics) {
        if (ASObject* object = entry.value.toObject()) {
            player.pushMarked(object);
        }
    }
}

// Drops references to objects the collection did not reach. With mark 5, a constructor still at 4
// is released and one at 5 stays. The chain and the pool go only when the class itself was not
// reached.
void ASClass::clearRefs(int32_t mark)
{
    ASFunction::clearRefs(mark);
    if (mConstructor && mConstructor->getMark() < mark) {
        mConstructor = nullptr;
    }
    if (getMark() < mark) {
        mChainView.reserve(0);
        mChain.reserve(0);
        mPool.reserve(0);
    }
}

// Calling a class as a function runs its constructor on the given this object. The top index is
// that of the last pushed value: a stack of 3 gives 2. Without an environment it is 0.
void ASClass::call(FunctionCall& call)
{
    const ASValue constructor(static_cast<ASObject*>(mConstructor.get()));
    const ASValue thisValue(call.thisObject);
    const int32_t top = call.env != nullptr ? call.env->stackSize() - 1 : 0;
    ASValue result;
    call_method(result, constructor, call.env, thisValue, call.nargs, top, mName.c_str());
    *call.result = result;
}

// Registers a native static that findStatic can return, replacing one of the same name. The flag
// is set before the value is stored, so the method stays out of enumeration. If memory runs out,
// nothing is added.
void ASClass::addMethod(const char* name, NativeFunction native)
{
    void* block = swf_new(sizeof(ASCppFunction));
    if (block == nullptr) {
        return;
    }
    ASValue method(static_cast<ASObject*>(new (block) ASCppFunction(getPlayer(), native, 0)));
    method.setFlags(ASValue::kDontEnumerate);
    addStatic(String(name), method);
}

// The nearest definition wins, so a static in a subclass hides one of the same name in its base.
// On a miss the result is left untouched.
bool ASClass::findStatic(const String& name, ASValue& result)
{
    // The base is given at construction, so the chain ends.
    for (ASClass* c = this; c != nullptr; c = c->getBase()) {
        const int32_t index = c->mStatics.find(&name);
        if (index >= 0) {
            result = c->mStatics.entryAt(index).value;
            return true;
        }
    }
    return false;
}

// The table is keyed by a string pointer, so the name is interned first; the caller's String may
// be a temporary, as it is in addMethod. A name that cannot be interned is dropped silently.
void ASClass::addStatic(const String& name, const ASValue& value)
{
    const String* interned = internName(name);
    if (interned == nullptr) {
        return;
    }
    const int32_t index = mStatics.find(interned);
    if (index >= 0) {
        mStatics.entryAt(index).value = value;
    } else {
        mStatics.add(interned, value);
    }
}

bool ASClass::isSubclassOf(ASClass* other)
{
    // Interfaces and bases exist before the classes naming them, so the
    // walks end.
    for (ASClass* c = this; c != nullptr; c = c->getBase()) {
        if (c == other) {
            return true;
        }
        for (const StrongRef<ASClass>& implemented : c->mInterfaces) {
            if (implemented.get() == other || implemented.get()->isSubclassOf(other)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace swfcore
