/*
 * Keeps a named table of classes and one of loose values, and answers member lookups from them.
 * Classes enter through addClass, which also tells the class its package, and values through
 * setValue. getMember asks the classes first, so a class hides a value of the same name, and it
 * runs a static initialiser that is due before the class is handed out. pushReferents reports the
 * contents of both tables to the Player.
 */
#include "swfcore/script/ASPackage.h"

#include <cstdio>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASCppFunction.h"
#include "swfcore/script/Player.h"

namespace swfcore {

namespace {
// Shared by every package: the text lives until the next call.
char sPackageText[144];
}  // namespace

ASPackage::ASPackage(Player* player, const char* name) : ASObject(player), mName(name) {}

ASPackage* ASPackage::create(Player* player, const char* name)
{
    void* block = swf_new(sizeof(ASPackage));
    return block != nullptr ? new (block) ASPackage(player, name) : nullptr;
}

ASPackage::~ASPackage()
{
    mValues.clear();
    mClasses.clear();
}

// A long name is cut to fit: with 10 characters around it and the terminator, 133 characters still
// fit whole, and one more loses the closing bracket.
const char* ASPackage::toString()
{
    snprintf(sPackageText, sizeof sPackageText, "[package %s]", mName.c_str());
    return sPackageText;
}

void ASPackage::addClass(ASClass* asClass)
{
    if (asClass == nullptr) {
        return;
    }
    mClasses.set(asClass->getName(), StrongRef<ASClass>(asClass));
    asClass->setPackage(this);
}

// Returns null when the class cannot be allocated. When just the function object cannot be, the
// class is still made, with a default value as its constructor.
ASClass* ASPackage::addNativeClass(ASClass* base, const char* name, ASObject* (*factory)(Player* player),
                                   NativeFunction constructor)
{
    Player* player = getPlayer();
    ASValue function;
    if (void* block = swf_new(sizeof(ASCppFunction))) {
        function.setObject(new (block) ASCppFunction(player, constructor, 0));
    }
    void* block = swf_new(sizeof(ASClass));
    if (block == nullptr) {
        return nullptr;
    }
    auto* made = new (block) ASClass(player, base, name, factory, function);
    addClass(made);
    return made;
}

void ASPackage::setValue(const String& name, const ASValue& value)
{
    mValues.set(name, value);
}

// Pass false for runInitialiser to look a class up without running its static initialiser.
ASClass* ASPackage::findClass(const String& name, bool runInitialiser)
{
    const int32_t index = mClasses.find(name);
    if (index < 0) {
        return nullptr;
    }
    ASClass* asClass = mClasses.entryAt(index).value.get();
    if (runInitialiser && asClass != nullptr) {
        asClass->runStaticInitIfDue();
    }
    return asClass;
}

bool ASPackage::getMember(const String& name, ASValue& result)
{
    if (ASClass* asClass = findClass(name, true)) {
        result = ASValue(static_cast<ASObject*>(asClass));
        return true;
    }
    const int32_t index = mValues.find(name);
    if (index < 0) {
        return false;
    }
    result = mValues.entryAt(index).value;
    return true;
}

void ASPackage::pushReferents(Player& player)
{
    ASObject::pushReferents(player);
    for (const auto& entry : mClasses) {
        if (entry.value) {
            player.pushMarked(entry.value.get());
        }
    }
    for (const auto& entry : mValues) {
        if (ASObject* object = entry.value.toObject()) {
            player.pushMarked(object);
        }
    }
}

}  // namespace swfcore
