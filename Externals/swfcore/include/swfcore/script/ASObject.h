#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/core/Hash.h"
#include "swfcore/core/HashFunctions.h"
#include "swfcore/core/RefCounted.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/core/WeakRef.h"
#include "swfcore/script/ASValue.h"

namespace swfcore {

class ASClass;
class ASEnvironment;
class ASFunction;
class EventId;
class Player;
class SpriteControl;
class String;
class TraitsInfo;
class abc_def;

// Interned member names to values, names matching ignoring ASCII case.
using MemberTable = Hash<const String*, ASValue, InternedNameHash, InternedEqualNocase>;

// The base of every script-visible object: named members (their flags are
// the attributes), a prototype, a recorded constructor and, for objects of
// AS3 classes, slot values. Members resolve in a fixed order: the built-in
// methods every object has, own members, class statics, then the prototype
// chain; a property found anywhere is bound to the object first asked.
class ASObject : public RefCounted {
public:
    // Class ids answered by is.
    enum ClassId : int32_t {
        kObjectId = 0,
        kCharacterId = 1,
        kSpriteId = 2,
        kFunctionId = 5,
        kCppFunctionId = 6,
        kScriptFunctionId = 7,
        kAs3FunctionId = 8,
        kMethodClosureId = 9,
        kClassId = 45,
        kPackageId = 47,
        kEventId = 51,
        kScriptScopeId = 59,
    };
    // The mark of an object without a Player once marked.
    static constexpr int32_t kUnownedMark = 2147483647;

    // With a Player, the object joins its heap list.
    explicit ASObject(Player* player);

    virtual bool is(int32_t classId) const { return classId == kObjectId; }
    void dump();
    virtual void dumpIndented(String& indent);
    // Valid until the next call.
    virtual const char* toString();
    virtual double toNumber();
    virtual bool toBool() { return true; }
    virtual const char* typeOf() { return "object"; }
    virtual void doInitActions() {}
    // Nothing until objects of AS3 classes run their constructors.
    virtual void callConstructor() {}
    // Calls the member named by the event's handler name with the event's
    // arguments; false in an AS3 Player or when there is no such member.
    virtual bool onEvent(const EventId& event);
    virtual bool setStandardMember(int32_t index, const ASValue& value);
    virtual bool getStandardMember(int32_t index, ASValue& result);
    virtual bool deleteMember(const String& name);
    virtual bool getMember(const String& name, ASValue& result);
    virtual bool setMember(const String& name, const ASValue& value);
    virtual bool getMemberByValue(const ASValue& name, ASValue& result);
    virtual bool setMemberByValue(const ASValue& name, const ASValue& value);
    virtual bool deleteMemberByValue(const ASValue& name);
    virtual void enumerate(Array<ASValue>& names);
    virtual void clearRefs(int32_t mark);
    // Marks the object live in its Player's running cycle, then everything
    // it reaches (through the Player's mark stack, not the native stack).
    // Nothing happens when acceptsRootMark declines.
    void markAlive();
    // Asked when a root or a weak list marks the object: an object that only
    // such lists hold may decline and be collected (a timer nothing refers
    // to and nothing listens to).
    virtual bool acceptsRootMark() { return true; }
    // Hands every object this one refers to to player.pushMarked; classes
    // with further references add theirs after the base's.
    virtual void pushReferents(Player& player);
    virtual void copyTo(ASObject* target);
    virtual ASEnvironment* getEnvironment() { return nullptr; }
    virtual void construct(const ASValue& argument);
    // Called by setMember before a value is stored.
    virtual void onMemberSet(const String& name, const ASValue& value);
    virtual ASObject* getProto() { return mPrototype.get(); }
    // A sprite's timeline as scripts drive it; null for other objects.
    virtual SpriteControl* getSpriteControl() { return nullptr; }
    // The per-frame step of objects that the root movie advances (timers,
    // loaders, display objects); nothing by default.
    virtual void advance(float /*deltaSeconds*/) {}

    bool getMemberByName(const String& name, ASValue& result);
    bool setMemberByName(const String& name, const ASValue& value);
    // Sets the value's flags to do-not-enumerate, then stores it.
    bool setBuiltinMember(const String& name, ASValue& value);

    // Member access through AS3 traits; without traits the names resolve
    // as ordinary members.
    int32_t getNameId(const String& name) const;
    bool getMemberAt(int32_t nameId, const String& name, ASValue& result);
    bool setMemberAt(int32_t nameId, const String& name, const ASValue& value);

    // Slot numbers start at 1, as compilers write them; slot n is held at
    // n - 1. A number outside the slot array (0 included) reads undefined
    // and stores nothing (both answer false): bytecode names the numbers.
    bool getSlot(int32_t slot, ASValue& result) const;
    bool setSlot(int32_t slot, const ASValue& value);
    // Room for slots 1 to count.
    void setSlotCount(int32_t count) { mSlots.resize(count); }
    int32_t getSlotCount() const { return mSlots.size(); }

    // The trait list that names this object's slots and methods (an
    // instance info, a class info or a script), null without one. It lives
    // in its bytecode definition: once that is gone the object has none.
    TraitsInfo* getTraits() const;
    void setTraits(TraitsInfo* traits);
    void releaseSlots() { mSlots.reserve(0); }

    // Binds a constructor for "new": a fresh prototype, the class's
    // prototype members copied in (own values kept), the constructor recorded.
    ASObject* attachConstructor(const ASValue& constructor);
    void setConstructor(const ASValue& constructor);
    // What a registered ActionScript 2 class does to an object the timeline
    // made: the same binding as "new" (a fresh prototype, the members of the
    // function's "prototype" copied in with the object's own values kept).
    // A value that is no function leaves only the fresh prototype.
    ASObject* applyClassPrototype(const ASValue& classFunction);
    bool getConstructor(ASValue& result) const;
    ASFunction* getConstructorFunction() const { return mConstructor.get(); }
    void setPrototype(ASObject* prototype) { mPrototype = prototype; }
    WeakRef<ASObject>& thisRedirect() { return mThisRedirect; }

    ASObject* getGlobal() const;
    ASObject* getRoot() const;
    ASObject* findTarget(const char* path);
    ASObject* findTargetByValue(const ASValue& value);
    bool instanceOf(ASObject* constructor);
    void copyMembersFrom(const MemberTable* other);

    Player* getPlayer() const { return mPlayer; }
    // A 32-bit number naming this object among its Player's live objects
    // (timer ids, Dictionary keys): given on the first request from the
    // Player's serial and kept for life, never 0. Unlike an address it is
    // the same width on every process.
    uint32_t getIdentityNumber();
    // The number if one was given, else 0.
    uint32_t peekIdentityNumber() const { return mIdentity; }
    // The object's id with the developer tools (their table of ids, given
    // on first sight and forgotten when the object dies, so that an id the
    // tool sends back names a live object or nothing).
    uint32_t getDebugId();
    // The live script object that has that id, or null (an id of another
    // kind of object, or of one that died).
    static ASObject* findByDebugId(uint32_t id);
    int32_t getMark() const { return mMark; }
    void setMark(int32_t mark) { mMark = mark; }
    ASClass* getClass() const { return mClass.get(); }
    // The AS3 class of an instance; its statics answer after own members.
    void setClass(ASClass* asClass);
    MemberTable& members() { return mMembers; }
    // The entry of the own member `name` names, or -1: names match ignoring
    // ASCII case unless the object keeps exact names.
    int32_t findOwnMember(const String& name) const;
    // The interned form of a name: the Player's pool, else the process-wide.
    const String* internName(const String& name) const;

protected:
    ~ASObject() override;
    // From now on own member names match byte for byte: for objects whose
    // names are data rather than identifiers. The table keeps hashing
    // ignoring case, so entries differing in case share a chain.
    void keepExactMemberNames() { mExactNames = true; }

private:
    MemberTable mMembers;
    StrongRef<ASFunction> mConstructor;
    WeakRef<ASObject> mThisRedirect;
    StrongRef<ASObject> mPrototype;
    Player* mPlayer;
    int32_t mMark = 0;
    uint32_t mIdentity = 0;
    // The developer tools' id once asked for, else 0.
    uint32_t mDebugId = 0;
    bool mExactNames = false;
    StrongRef<ASClass> mClass;
    Array<ASValue> mSlots;
    TraitsInfo* mTraits = nullptr;
    mutable WeakRef<abc_def> mTraitsOwner;
};

// The object when it answers the class id, else null.
template <int32_t Id, class T = ASObject>
T* as_cast(ASObject* object)
{
    return object != nullptr && object->is(Id) ? static_cast<T*>(object) : nullptr;
}

}  // namespace swfcore
