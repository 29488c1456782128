#include "swfcore/script/ASClass.h"

#include <cstdio>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"

namespace swfcore {

namespace {

// One text for every class; callers copy it at once.
char sClassText[128];

}  // namespace

ASClass::ASClass(Player* player, ASClass* base, const char* name, InstanceFactory factory, const ASValue& constructor)
    : ASFunction(player), mName(name), mFactory(factory), mConstructor(constructor.toFunction()), mBase(base)
{
    void* block = swf_new(sizeof(ASObject));
    setPrototypeObject(block != nullptr ? new (block) ASObject(player) : nullptr);
}

ASClass* ASClass::createBuiltin(Player* player, const char* name, InstanceFactory factory, const ASValue& constructor)
{
    void* block = swf_new(sizeof(ASClass));
    return block != nullptr ? new (block) ASClass(player, nullptr, name, factory, constructor) : nullptr;
}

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

void ASClass::runStaticInitIfDue()
{
    if (!mStaticInitPending) {
        return;
    }
    // Cleared first: a base that names this class while it initialises
    // must not start it again.
    mStaticInitPending = false;
    if (ASClass* base = mBase.get()) {
        base->runStaticInitIfDue();
    }
    Player* player = getPlayer();
    if (player != nullptr && player->getRenderFX() != nullptr) {
        player->getRenderFX()->onScriptInitialized(player);
    }
}

ASClass::~ASClass()
{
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

bool ASClass::getMember(const String& name, ASValue& result)
{
    if (name == mName) {
        result.setObject(this);
        return true;
    }
    return ASObject::getMember(name, result);
}

void ASClass::pushReferents(Player& player)
{
    ASFunction::pushReferents(player);
    if (mConstructor) {
        player.pushMarked(mConstructor.get());
    }
    for (const auto& entry : mStatics) {
        if (ASObject* object = entry.value.toObject()) {
            player.pushMarked(object);
        }
    }
}

void ASClass::clearRefs(int32_t mark)
{
    ASFunction::clearRefs(mark);
    if (mConstructor && mConstructor->getMark() < mark) {
        mConstructor = nullptr;
    }
}

void ASClass::call(FunctionCall& call)
{
    const ASValue constructor(static_cast<ASObject*>(mConstructor.get()));
    const ASValue thisValue(call.thisObject);
    const int32_t top = call.env != nullptr ? call.env->stackSize() - 1 : 0;
    ASValue result;
    call_method(result, constructor, call.env, thisValue, call.nargs, top, mName.c_str());
    *call.result = result;
}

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
    for (ASClass* c = this; c != nullptr; c = c->getBase()) {
        if (c == other) {
            return true;
        }
    }
    return false;
}

}  // namespace swfcore
