#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/core/Hash.h"
#include "swfcore/core/HashFunctions.h"
#include "swfcore/core/String.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/core/WeakRef.h"

namespace swfcore {

class ASClass;
class ASEvent;
class ASObject;
class ASPackage;
class Player;
class abc_def;

// The namespace of ActionScript 3 for one Player: packages by name (each
// holding classes and values), and the table of interned names whose
// indices are the name ids that bytecode definitions compare names by.
//
// The top-level package (Object, Class, Function, Error, String, Number,
// int, uint, Boolean, Array, Math; trace, int and isNaN) and the class
// library's packages are built on the first package lookup rather than with
// the Player, so that a Player that never runs bytecode keeps an empty heap.
// Packages of the class library that are not built yet are empty, and the
// reusable events of their classes are null.
class ClassRegistry {
public:
    // Out of line: the tables hold classes this header only declares.
    ClassRegistry();
    ~ClassRegistry();
    ClassRegistry(const ClassRegistry&) = delete;
    ClassRegistry& operator=(const ClassRegistry&) = delete;

    void init(Player* player) { mPlayer = player; }
    // Drops every package and name; the Player calls it before its heap goes.
    void clear();
    // Marks the method functions of every live bytecode definition, then the
    // packages (and through them their classes), live in the running cycle.
    void markAlive();
    // Each bytecode definition registers itself when it is made.
    void addDefinition(abc_def* definition);

    // Null when absent and `create` is false; with it a missing package is
    // made and kept.
    ASPackage* findPackage(const String& name, bool create);
    // Null when the package or the class is absent. With `runInitialiser`
    // the class's static initialisation runs first when it is due.
    ASClass* lookupClass(const String& packageName, const String& className, bool runInitialiser);
    // A new object of the class with its class and instance traits, or
    // null; the class initialises first when due. The AS3 constructor is
    // not called here.
    ASObject* createInstance(const String& packageName, const String& className);

    // One event object per frequently raised event class, so that input and
    // timer events do not allocate.
    enum ReusableEvent {
        kEvent,
        kMouseEvent,
        kKeyboardEvent,
        kTimerEvent,
        kNetStatusEvent,
        kFocusEvent,
        kModel3DEvent,
        kReusableEventCount
    };
    // The cached event reset to `type` (mouse, keyboard and focus events
    // bubbling), or null while its class is missing.
    ASEvent* getReusableEvent(ReusableEvent which, const char* type);

    // Tells the player's log, once per name for the life of the registry,
    // that a script asked for a class, name or method that this player does
    // not provide (`what` says which); the script goes on without it.
    void reportMissing(const char* what, const String& packageName, const String& name);

    // The id of the text. With `unique`, equal texts share one id; without
    // it every call gives a new id (private names of different classes).
    int32_t internName(const String& text, bool unique);
    // The interned text of a name id; the empty text for an unknown id.
    const String& getName(int32_t id) const;
    int32_t getNameCount() const { return mNames.size(); }
    int32_t getPackageCount() const { return mPackages.count(); }
    using PackageTable = Hash<String, StrongRef<ASPackage>, StringHashCaseSensitive, StringEqualBytes>;
    // For the developer tools' walks over every package.
    const PackageTable& getPackages() const { return mPackages; }

private:
    void registerTopLevel();
    void registerClassLibrary();

    Player* mPlayer = nullptr;
    bool mTopLevelBuilt = false;
    PackageTable mPackages;
    Array<const String*> mNames;
    Hash<const String*, int32_t, InternedNameHash, InternedEqualBytes> mNameIds;
    Array<WeakRef<abc_def>> mDefinitions;
    StrongRef<ASObject> mReusableEvents[kReusableEventCount];
    // The names reportMissing has told of.
    Hash<String, int32_t, StringHashCaseSensitive, StringEqualBytes> mReportedMissing;
};

}  // namespace swfcore
