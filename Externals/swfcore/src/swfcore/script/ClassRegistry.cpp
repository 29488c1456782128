/*
 * Keeps a player's packages, reusable events and name ids, and builds the built-in classes the
 * first time a package is asked for. findPackage triggers registerTopLevel, which creates the
 * unnamed package and then runs the class library's builders through registerClassLibrary. Class
 * lookups and instance creation go through findPackage. Packages and events are held by strong
 * references and bytecode definitions by weak ones; markAlive passes the mark on to all three.
 */
#include "swfcore/script/ClassRegistry.h"

#include <new>
#include <string>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/Log.h"
#include "swfcore/script/ASArray.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASCppFunction.h"
#include "swfcore/script/ASError.h"
#include "swfcore/script/ASEvent.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/ClassLibraryPackages.h"
#include "swfcore/script/GlobalNatives.h"
#include "swfcore/script/MathObject.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/abc_def.h"

namespace swfcore {

namespace {

ASObject* makePlainObject(Player* player)
{
    void* block = swf_new(sizeof(ASObject));
    return block != nullptr ? new (block) ASObject(player) : nullptr;
}

void doNothing(const FunctionCall& /*call*/) {}

ASValue makeNative(Player* player, NativeFunction native)
{
    void* block = swf_new(sizeof(ASCppFunction));
    return ASValue(block != nullptr ? new (block) ASCppFunction(player, native, 0) : nullptr);
}

// The top-level classes; Array and Math follow the table.
struct TopLevelClass {
    const char* name;
    // Null for Class and Function, as it is for Math, which has no instances.
    ASClass::InstanceFactory factory;
    NativeFunction constructor;  // null: see `constructorIsZero`
    // Makes the constructor value the number 0. A row with neither this nor a native, as Function
    // has, leaves the constructor undefined.
    bool constructorIsZero;
    bool primitive;
};

constexpr TopLevelClass kTopLevelClasses[] = {
    {"Class", nullptr, nullptr, true, false},
    {"Object", makePlainObject, doNothing, false, false},
    {"Function", nullptr, nullptr, false, false},
    {"Error", make_error_object, as_global_error_ctor, false, false},
    {"String", makePlainObject, as_global_string, false, true},
    {"Number", makePlainObject, as_global_number, false, true},
    {"int", makePlainObject, as_class_int, false, true},
    {"uint", makePlainObject, as_class_uint, false, true},
    {"Boolean", makePlainObject, as_global_boolean, false, true},
};

// The class library's package builders, in the order they run.
using PackageBuilder = ASPackage* (*)(Player* player);
// The order matters: the extensions builder finds its Event base class in flash.events, so that
// package must be built and stored earlier.
constexpr PackageBuilder kClassLibraryPackages[] = {
    register_flash_events_package,  register_flash_display_package, register_flash_text_package,
    register_flash_utils_package,   register_flash_net_package,     register_flash_geom_package,
    register_flash_filters_package, register_flash_media_package,   register_flash_xml_package,
    register_extensions_package,
};

// The reusable events by ClassRegistry::ReusableEvent: where the class
// lives, the class id its objects answer, and whether the event bubbles.
constexpr struct {
    // The position of a row is its ReusableEvent value and also its slot in mReusableEvents, so
    // the rows must stay in the order of that enumeration.
    const char* package;
    const char* name;
    int32_t classId;
    bool bubbles;
} kReusableEvents[] = {
    {"flash.events", "Event", 51, false},
    {"flash.events", "MouseEvent", 52, true},
    {"flash.events", "KeyboardEvent", 53, true},
    {"flash.events", "TimerEvent", 54, false},
    {"flash.events", "NetStatusEvent", 55, false},
    {"flash.events", "FocusEvent", 56, true},
    {"zkuic.extensions", "Model3DEvent", 69, false},
};

// Natives stored as plain values of the unnamed package. The name int appears here as well as
// among the classes above.
constexpr struct {
    const char* name;
    NativeFunction native;
} kTopLevelValues[] = {{"trace", as_global_trace}, {"int", as_global_int}, {"isNaN", as_global_isNaN}};

}  // namespace

ClassRegistry::ClassRegistry() = default;

ClassRegistry::~ClassRegistry()
{
    clear();
}

// Lets go of the events before the packages that hold their classes. mTopLevelBuilt isn't reset,
// so a later findPackage doesn't build the library again.
void ClassRegistry::clear()
{
    mDefinitions.reserve(0);
    for (int32_t i = kReusableEventCount - 1; i >= 0; --i) {
        mReusableEvents[i] = nullptr;
    }
    mNameIds.clear();
    mNames.reserve(0);
    mPackages.clear();
}

void ClassRegistry::reportMissing(const char* what, const String& packageName, const String& name)
{
    std::string qualified = packageName.c_str();
    if (!qualified.empty()) {
        qualified += "::";
    }
    qualified += name.c_str();
    const String key(qualified.c_str());
    // The key joins package and name, as in "flash.events::Event", or is the bare name for the
    // unnamed package. A name is logged the first time only, even if it is later asked for with
    // another kind in what.
    if (mReportedMissing.find(key) >= 0) {
        return;
    }
    mReportedMissing.set(key, 1);
    log_error("warning: ActionScript 3 %s '%s' is not available in this player; the movie goes on without it\n", what,
              qualified.c_str());
}

void ClassRegistry::addDefinition(abc_def* definition)
{
    // The weak reference doesn't keep the definition alive; markAlive skips those that are gone.
    mDefinitions.push_back(WeakRef<abc_def>(definition));
}

void ClassRegistry::markAlive()
{
    for (WeakRef<abc_def>& definition : mDefinitions) {
        if (abc_def* abc = definition.get()) {
            abc->markAlive();
        }
    }
    for (const auto& entry : mPackages) {
        if (entry.value) {
            entry.value->markAlive();
        }
    }
    for (const StrongRef<ASObject>& event : mReusableEvents) {
        if (event) {
            event->markAlive();
        }
    }
}

void ClassRegistry::registerTopLevel()
{
    // Set before anything is built, because builders call findPackage again: Model3DEvent looks up
    // flash.events that way. Set later, that call would start the whole registration anew.
    mTopLevelBuilt = true;
    ASPackage* package = ASPackage::create(mPlayer, "");
    if (package == nullptr) {
        return;
    }
    // Stored before its classes are made, so a lookup of the unnamed package during the building
    // finds this one.
    mPackages.set(String(""), StrongRef<ASPackage>(package));
    for (const TopLevelClass& c : kTopLevelClasses) {
        ASValue constructor;
        if (c.constructorIsZero) {
            constructor.setNumber(0);
        } else if (c.constructor != nullptr) {
            constructor = makeNative(mPlayer, c.constructor);
        }
        ASClass* asClass = ASClass::createBuiltin(mPlayer, c.name, c.factory, constructor);
        if (asClass != nullptr) {
            asClass->setPrimitive(c.primitive);
            package->addClass(asClass);
        }
    }
    package->addClass(registerArrayClass(mPlayer));
    // Math: a class without instances carrying the Math object's members.
    if (ASClass* math = ASClass::createBuiltin(mPlayer, "Math", nullptr, ASValue())) {
        // The reference holds the temporary Math object just long enough for its members to be
        // copied onto the class.
        if (const StrongRef<ASObject> members = createMathObject(mPlayer)) {
            members->copyTo(math);
        }
        package->addClass(math);
    }
    for (const auto& v : kTopLevelValues) {
        package->setValue(String(v.name), makeNative(mPlayer, v.native));
    }
    registerClassLibrary();
}

void ClassRegistry::registerClassLibrary()
{
    for (PackageBuilder build : kClassLibraryPackages) {
        ASPackage* package = build(mPlayer);
        if (package != nullptr) {
            mPackages.set(package->getName(), StrongRef<ASPackage>(package));
        }
    }
    // Runs after all builders, since the last row's class lives in the package built last.
    for (int32_t i = 0; i < kReusableEventCount; ++i) {
        const auto& e = kReusableEvents[i];
        ASObject* event = createInstance(String(e.package), String(e.name));
        // getReusableEvent casts the stored object to ASEvent without a check of its own, so an
        // object is kept only if it answers the expected class id. Otherwise the slot stays null
        // and that event is not available.
        if (event != nullptr && event->is(e.classId)) {
            mReusableEvents[i] = event;
        }
    }
}

// Hands out the one stored object of a kind, reset for the given type. The next request for the
// same kind resets it again, so a caller must not keep it as a lasting event.
ASEvent* ClassRegistry::getReusableEvent(ReusableEvent which, const char* type)
{
    if (which < 0 || which >= kReusableEventCount || !mReusableEvents[which]) {
        return nullptr;
    }
    auto* event = static_cast<ASEvent*>(mReusableEvents[which].get());
    event->reset(type);
    // Set after reset, so the table's value holds whatever reset leaves in the field.
    event->bubbles = kReusableEvents[which].bubbles;
    return event;
}

ASPackage* ClassRegistry::findPackage(const String& name, bool create)
{
    // The first lookup pays for building the library. Without a player nothing is built, and the
    // search runs over whatever packages are stored.
    if (!mTopLevelBuilt && mPlayer != nullptr) {
        registerTopLevel();
    }
    const int32_t index = mPackages.find(name);
    if (index >= 0) {
        return mPackages.entryAt(index).value.get();
    }
    if (!create) {
        return nullptr;
    }
    ASPackage* package = ASPackage::create(mPlayer, name.c_str());
    if (package != nullptr) {
        // Kept under its name so that the next lookup returns this package and not a second one.
        mPackages.set(name, StrongRef<ASPackage>(package));
    }
    return package;
}

ASClass* ClassRegistry::lookupClass(const String& packageName, const String& className, bool runInitialiser)
{
    // A lookup passes false so that asking for an unknown class doesn't leave an empty package
    // behind.
    ASPackage* package = findPackage(packageName, false);
    return package != nullptr ? package->findClass(className, runInitialiser) : nullptr;
}

ASObject* ClassRegistry::createInstance(const String& packageName, const String& className)
{
    ASClass* asClass = lookupClass(packageName, className, true);
    if (asClass == nullptr) {
        return nullptr;
    }
    ASObject* object = asClass->createInstance(mPlayer);
    asClass->initInstance(object);
    return object;
}

int32_t ClassRegistry::internName(const String& text, bool unique)
{
    const String* interned = mPlayer != nullptr ? mPlayer->internString(text) : intern_global_string(text);
    if (interned == nullptr) {
        return 0;
    }
    if (unique) {
        // Equal texts share one interned string, so the pointer serves as the key and no
        // characters are compared.
        const int32_t index = mNameIds.find(interned);
        if (index >= 0) {
            return mNameIds.entryAt(index).value;
        }
    }
    // Ids are positions in mNames. In an empty registry, "x" asked for as unique gets 0; asked for
    // as not unique it gets a fresh 1, which mNameIds doesn't record, so the next unique request
    // answers 0 again.
    const int32_t id = mNames.size();
    mNames.push_back(interned);
    if (unique) {
        mNameIds.set(interned, id);
    }
    return id;
}

const String& ClassRegistry::getName(int32_t id) const
{
    static const String sEmpty;
    // An id out of range gives a shared empty string, so the returned reference is valid for
    // whatever id is passed.
    return id >= 0 && id < mNames.size() ? *mNames[id] : sEmpty;
}

}  // namespace swfcore
