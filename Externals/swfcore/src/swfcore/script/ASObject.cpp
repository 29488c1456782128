/*
 * Implements the base script object: named members in a table, numbered slots described by AS3
 * traits, a prototype, and links to a class and a constructor function. Access by name tries the
 * standard-member hooks by index and then getMember or setMember; getMemberAt and setMemberAt try
 * slots and the shared method table before that. Garbage collection works by marks: pushReferents
 * hands the Player the objects held in members, slots and links, and clearRefs later drops
 * references whose mark is too low. An object may have no Player; it then takes its identity
 * number and interned names from process-wide sources.
 */
#include "swfcore/script/ASObject.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_map>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/String.h"
#include "swfcore/core/StringPool.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASCppFunction.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASProperty.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/DebuggerModule.h"
#include "swfcore/script/EventId.h"
#include "swfcore/script/InstanceInfo.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/StandardMembers.h"
#include "swfcore/script/TraitsInfo.h"
#include "swfcore/script/abc_def.h"
#include "zkf/debugger/ObjectIds.h"

namespace swfcore {

namespace {

// One text for "[object ...]"; callers copy it at once.
char sObjectText[256];

// The script objects the developer tools know by id (only those: the id
// table also names players, tweakables and animators), so that an id the
// tool sends back is checked and turned into an object in one look-up.
// Never destroyed: objects may die during static destruction.
std::unordered_map<uint32_t, ASObject*>& debug_id_objects()
{
    static auto* table = new std::unordered_map<uint32_t, ASObject*>();
    return *table;
}

unsigned long long address_of(const void* p)
{
    return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p));
}

}  // namespace

ASObject::ASObject(Player* player) : mPlayer(player)
{
    if (player != nullptr) {
        player->addHeapObject(this);
        PlayerDebugger& debugger = player->getDebugger();
        // This runs inside the base constructor, before any derived part exists, so the debugger
        // can see no more than a plain ASObject here.
        if (debugger.isConnected()) {
            debugger.onObjectCreated(this);
        }
    }
}

// The id is made on first request, so only objects that were asked for it enter the table. The
// destructor relies on a nonzero mDebugId to know that there is an entry to remove.
uint32_t ASObject::getDebugId()
{
    if (mDebugId == 0) {
        mDebugId = zkf::debugger::ObjectIds::GetId(static_cast<const ASObject*>(this));
        debug_id_objects()[mDebugId] = this;
    }
    return mDebugId;
}

ASObject* ASObject::findByDebugId(uint32_t id)
{
    // Zero stands for "no id yet" in mDebugId, so it can name no object.
    if (id == 0) {
        return nullptr;
    }
    const auto& table = debug_id_objects();
    const auto found = table.find(id);
    return found != table.end() ? found->second : nullptr;
}

// Assigns the number on the first call and keeps it from then on; zero means not yet assigned.
uint32_t ASObject::getIdentityNumber()
{
    if (mIdentity != 0) {
        return mIdentity;
    }
    if (mPlayer != nullptr) {
        mIdentity = mPlayer->takeIdentityNumber();
        return mIdentity;
    }
    // Objects outside any Player share one process-wide serial.
    static uint32_t sUnownedIdentity = 0;
    // The serial skips zero when it wraps: after 0xFFFFFFFF the first increment gives 0 and the
    // second gives 1. An identity of 0 would look unassigned and change on the next call.
    if (++sUnownedIdentity == 0) {
        ++sUnownedIdentity;
    }
    mIdentity = sUnownedIdentity;
    return mIdentity;
}

ASObject::~ASObject()
{
    // The Player may be gone before an object it made: its record is asked
    // for by the Player's address, never through it.
    if (mPlayer != nullptr && DebuggerModule::isToolConnected()) {
        if (PlayerDebugger* debugger = DebuggerModule::findRecord(mPlayer)) {
            debugger->onObjectDestroyed(this);
        }
    }
    // Leaving the entry in place would let findByDebugId return a pointer to a destroyed object.
    if (mDebugId != 0) {
        debug_id_objects().erase(mDebugId);
        zkf::debugger::ObjectIds::Forget(static_cast<const ASObject*>(this));
    }
    releaseSlots();
    mPrototype = nullptr;
    mThisRedirect = nullptr;
    mConstructor = nullptr;
    mClass = nullptr;
    mMembers.clear();
}

void ASObject::dump()
{
    String indent;
    dumpIndented(indent);
}

// Prints the own members, then the prototype two spaces deeper. All levels share one string, so
// each must take off the two spaces it added.
void ASObject::dumpIndented(String& indent)
{
    indent.append("  ");
    // The pointer holds only until the string changes, so it must not be used after the recursive
    // call, which appends to the same string.
    const char* in = indent.c_str();
    printf("%s*** object 0x%llx ***\n", in, address_of(this));
    for (const auto& entry : mMembers) {
        const char* name = entry.key->c_str();
        const ASValue& value = entry.value;
        // The order of the tests matters: a function is an object too and would print as a plain
        // ASObject if that test came first.
        if (value.tag() == ASValue::kProperty) {
            ASProperty* property = value.getProperty();
            printf("%s%s: <ASProperty 0x%llx, target 0x%llx, getter 0x%llx, setter 0x%llx>\n", in, name,
                   address_of(property), address_of(value.getPropertyTarget()),
                   address_of(property != nullptr ? property->getGetter() : nullptr),
                   address_of(property != nullptr ? property->getSetter() : nullptr));
        } else if (ASFunction* function = value.toFunction()) {
            const char* kind = function->is(kScriptFunctionId) ? "ASScriptFunction"
                               : function->is(kAs3FunctionId)  ? "as_3_function"
                                                               : "ASCppFunction";
            printf("%s%s: <%s 0x%llx>\n", in, name, kind, address_of(function));
        } else if (value.toObject() != nullptr) {
            printf("%s%s: <ASObject 0x%llx>\n", in, name, address_of(value.toObject()));
        } else {
            printf("%s%s: %s\n", in, name, value.toCString());
        }
    }
    if (ASObject* prototype = getProto()) {
        prototype->dumpIndented(indent);
    }
    indent.resize(indent.length() >= 2 ? indent.length() - 2 : 0);
}

const char* ASObject::toString()
{
    // Objects of AS3 classes name their class once the classes exist.
    snprintf(sObjectText, sizeof sObjectText, "[object Object]");
    return sObjectText;
}

// Converts by way of toString, so the number follows the text; text that does not parse gives NaN.
double ASObject::toNumber()
{
    double result;
    return string_to_number(toString(), &result) ? result : get_nan();
}

// False means "not handled" and lets setMemberByName go on to setMember.
bool ASObject::setStandardMember(int32_t, const ASValue&)
{
    return false;
}

bool ASObject::getStandardMember(int32_t, ASValue&)
{
    return false;
}

// The member table keeps a pointer to the key, so a name has to be interned before it is added. A
// permanent name is used as it is, and a null result makes setMember refuse the write.
const String* ASObject::internName(const String& name) const
{
    if (name.isPermanent()) {
        return &name;
    }
    return mPlayer != nullptr ? mPlayer->internString(name) : intern_global_string(name);
}

// mExactNames replaces the table's own key comparison with InternedEqualBytes. Reading, writing
// and deleting by name come through here, so they agree on which entry a name means.
int32_t ASObject::findOwnMember(const String& name) const
{
    return mExactNames ? mMembers.findWith(&name, InternedEqualBytes()) : mMembers.find(&name);
}

bool ASObject::deleteMember(const String& name)
{
    const int32_t index = findOwnMember(name);
    if (index < 0) {
        return false;
    }
    mMembers.erase(index);
    return true;
}

// The order of search is fixed: built-in object methods, own members, statics of the class, then
// the prototype. A built-in method therefore hides an own member of the same name.
bool ASObject::getMember(const String& name, ASValue& result)
{
    if (get_builtin_method(kObjectMethods, name, &result)) {
        return true;
    }
    const int32_t index = findOwnMember(name);
    if (index >= 0) {
        result = mMembers.entryAt(index).value;
    } else if (mClass && mClass->findStatic(name, result)) {
        return true;
    } else {
        ASObject* prototype = getProto();
        if (prototype == nullptr || !prototype->getMemberByName(name, result)) {
            return false;
        }
    }
    // A property found on a prototype must act on the object that was asked. Each level rebinds
    // the result as the recursion returns, so the outermost wins: with a property in c and the
    // chain a, b, c, the target becomes c, then b, then a.
    if (result.tag() == ASValue::kProperty) {
        result.setPropertyTarget(this);
    }
    return true;
}

// Returns false only when the name cannot be interned. A write to a read-only member is dropped
// and still reports true.
bool ASObject::setMember(const String& name, const ASValue& value)
{
    const String* interned = internName(name);
    if (interned == nullptr) {
        return false;
    }
    int32_t index = findOwnMember(*interned);
    if (index >= 0 && mMembers.entryAt(index).value.tag() == ASValue::kProperty) {
        ASValue property;
        // The property is fetched by name instead of taken from the stored entry because getMember
        // binds the copy to this object.
        if (getMemberByName(*interned, property)) {
            property.setPropertyValue(value);
        }
        return true;
    }
    // The hook runs before the value is stored, so the table still holds the old value, or none,
    // when it is called.
    onMemberSet(*interned, value);
    if (index < 0) {
        // onMemberSet may have added it.
        index = findOwnMember(*interned);
        if (index < 0) {
            mMembers.add(interned, value);
            return true;
        }
        mMembers.entryAt(index).value = value;
        return true;
    }
    ASValue& stored = mMembers.entryAt(index).value;
    if ((stored.flags() & ASValue::kReadOnly) == 0) {
        stored = value;
    }
    return true;
}

bool ASObject::getMemberByName(const String& name, ASValue& result)
{
    const int32_t index = get_standard_member_index(name);
    if (index >= 0 && getStandardMember(index, result)) {
        return true;
    }
    return getMember(name, result);
}

bool ASObject::setMemberByName(const String& name, const ASValue& value)
{
    const int32_t index = get_standard_member_index(name);
    if (index >= 0 && setStandardMember(index, value)) {
        return true;
    }
    return setMember(name, value);
}

bool ASObject::setBuiltinMember(const String& name, ASValue& value)
{
    // The flag is set on the caller's own value, which keeps it after the call; enumerate leaves
    // out members that carry it.
    value.setFlags(ASValue::kDontEnumerate);
    return setMemberByName(name, value);
}

bool ASObject::getMemberByValue(const ASValue& name, ASValue& result)
{
    // The converted name may live in this buffer, so it has to outlast the lookup.
    String scratch;
    return getMemberByName(name.toString(scratch), result);
}

bool ASObject::setMemberByValue(const ASValue& name, const ASValue& value)
{
    String scratch;
    return setMemberByName(name.toString(scratch), value);
}

bool ASObject::deleteMemberByValue(const ASValue& name)
{
    String scratch;
    return deleteMember(name.toString(scratch));
}

// mTraits is a bare pointer that setTraits pairs with its abc. It is given out only while
// mTraitsOwner still yields that abc, so callers must be ready for null.
TraitsInfo* ASObject::getTraits() const
{
    return mTraits != nullptr && mTraitsOwner.get() != nullptr ? mTraits : nullptr;
}

void ASObject::setTraits(TraitsInfo* traits)
{
    mTraits = traits;
    mTraitsOwner = traits != nullptr ? traits->abc : nullptr;
}

int32_t ASObject::getNameId(const String& name) const
{
    // Names have ids only in AS3 traits.
    const TraitsInfo* traits = getTraits();
    if (traits == nullptr) {
        return -1;
    }
    const int32_t id = traits->abc->findPublicName(name);
    // A public id settles the matter, and so does a negative one when the abc has no private name
    // with this text.
    if (id >= 0 || !traits->abc->hasPrivateName(name)) {
        return id;
    }
    const int32_t slot = traits->findSlotByName(name);
    if (slot >= 0 || traits->kind != TraitsInfo::kInstance) {
        return slot;
    }
    // A private method has no slot: the instance record's trait names.
    return traits->abc->findTraitName(*static_cast<const InstanceInfo*>(traits), name);
}

namespace {

// The shared method-table entry of a name id, null when the traits describe
// no instances or the name is not a method.
ASValue* methodEntry(TraitsInfo* traits, int32_t nameId)
{
    if (traits->kind != TraitsInfo::kInstance) {
        return nullptr;
    }
    auto* info = static_cast<InstanceInfo*>(traits);
    const int32_t index = info->findMethodIndex(nameId);
    return index >= 0 && index < info->methods.size() ? &info->methods[index] : nullptr;
}

}  // namespace

bool ASObject::getMemberAt(int32_t nameId, const String& name, ASValue& result)
{
    TraitsInfo* traits = getTraits();
    if (traits != nullptr && nameId >= 0) {
        // Slot numbers count from 1: slot 3 is mSlots[2], and a result of 0 becomes -1 and fails
        // the range test.
        const int32_t slot = traits->findSlot(nameId) - 1;
        if (slot >= 0 && slot < mSlots.size()) {
            const ASValue& value = mSlots[slot];
            if (value.tag() == ASValue::kPair) {
                value.callPairGetter(this, result);
            } else {
                result = value;
            }
            return true;
        }
        if (ASValue* entry = methodEntry(traits, nameId)) {
            if (entry->tag() == ASValue::kPair) {
                // If this getter fails, the search goes on by name; a pair held in a slot ends it
                // either way.
                if (entry->callPairGetter(this, result)) {
                    return true;
                }
            } else if (!entry->isUndefined()) {
                result = *entry;
                return true;
            }
        }
    }
    return getMemberByName(name, result);
}

bool ASObject::setMemberAt(int32_t nameId, const String& name, const ASValue& value)
{
    TraitsInfo* traits = getTraits();
    if (traits != nullptr && nameId >= 0) {
        const int32_t slot = traits->findSlot(nameId) - 1;
        if (slot >= 0 && slot < mSlots.size()) {
            if (mSlots[slot].tag() == ASValue::kPair) {
                mSlots[slot].callPairSetter(this, value);
            } else {
                mSlots[slot] = value;
            }
            return true;
        }
        // An undefined entry does not count as a method: the write then goes to the named members
        // and the shared table stays as it is.
        if (ASValue* entry = methodEntry(traits, nameId)) {
            if (entry->tag() == ASValue::kPair) {
                if (entry->callPairSetter(this, value)) {
                    return true;
                }
            } else if (!entry->isUndefined()) {
                // Writing a method name replaces the method for every
                // instance: the table is the class's.
                *entry = value;
                return true;
            }
        }
    }
    return setMemberByName(name, value);
}

bool ASObject::getSlot(int32_t slot, ASValue& result) const
{
    // Slot numbers come from bytecode: one outside the array reads undefined.
    if (slot < 1 || slot > mSlots.size()) {
        result = ASValue();
        return false;
    }
    result = mSlots[slot - 1];
    return true;
}

// Slots count from 1 as in getSlot; a number outside the array changes nothing.
bool ASObject::setSlot(int32_t slot, const ASValue& value)
{
    if (slot < 1 || slot > mSlots.size()) {
        return false;
    }
    mSlots[slot - 1] = value;
    return true;
}

// Lists the own named members only; slots and prototype members are not added here.
void ASObject::enumerate(Array<ASValue>& names)
{
    for (const auto& entry : mMembers) {
        if ((entry.value.flags() & ASValue::kDontEnumerate) == 0) {
            ASValue name;
            name.setString(*entry.key);
            names.push_back(name);
        }
    }
}

// Has to run after marking, when any mark below the given one means that the object was not
// reached.
void ASObject::clearRefs(int32_t mark)
{
    auto clear = [mark](ASValue& value) {
        ASObject* object = value.toObject();
        if (object != nullptr && object->getMark() < mark) {
            // The flags are saved around the reset so that a cleared member stays read-only or
            // hidden from enumeration.
            const uint8_t flags = value.flags();
            value.setUndefined();
            value.setFlags(flags);
        }
        // A property's target is kept apart from the object the value holds, so it needs its own
        // test.
        ASObject* target = value.getPropertyTarget();
        if (target != nullptr && target->getMark() < mark) {
            value.setPropertyTarget(nullptr);
        }
    };
    for (auto& entry : mMembers) {
        clear(entry.value);
    }
    for (ASValue& value : mSlots) {
        clear(value);
    }
    if (mPrototype && mPrototype->getMark() < mark) {
        mPrototype = nullptr;
    }
    if (mConstructor && mConstructor->getMark() < mark) {
        mConstructor = nullptr;
    }
    // A class object is its own class once initialised: the cycle breaks here.
    if (mClass && static_cast<ASObject*>(mClass.get())->getMark() < mark) {
        mClass = nullptr;
    }
}

// Marks this object and what it reaches: it goes on the Player's mark stack, which is then
// drained. Without a Player there is no such stack, so this object alone gets the fixed mark.
void ASObject::markAlive()
{
    if (!acceptsRootMark()) {
        return;
    }
    if (mPlayer == nullptr) {
        mMark = kUnownedMark;
        return;
    }
    mPlayer->pushMarked(this);
    mPlayer->drainMarkStack();
}

// Has to cover the references that clearRefs tests. An object reachable only through one left out
// here would keep an old mark, and clearRefs would then drop a live reference. A subclass that
// adds references extends both methods, as ASFunction does for its prototype object.
void ASObject::pushReferents(Player& player)
{
    for (const auto& entry : mMembers) {
        if (ASObject* object = entry.value.toObject()) {
            player.pushMarked(object);
        }
    }
    for (const ASValue& value : mSlots) {
        if (ASObject* object = value.toObject()) {
            player.pushMarked(object);
        }
    }
    if (mPrototype) {
        player.pushMarked(mPrototype.get());
    }
    if (mConstructor) {
        player.pushMarked(mConstructor.get());
    }
    if (mClass) {
        player.pushMarked(mClass.get());
    }
}

// Copies through setMemberByName, so the target's standard members and properties take effect.
// Slots, prototype and constructor are not copied.
void ASObject::copyTo(ASObject* target)
{
    if (target == nullptr) {
        return;
    }
    for (const auto& entry : mMembers) {
        target->setMemberByName(*entry.key, entry.value);
    }
}

// Calls the member named after the event, with this object as receiver. The result says whether
// such a member was found, not how the call went; with an AS3 Player it is false at once.
bool ASObject::onEvent(const EventId& event)
{
    const String& name = event.getFunctionName();
    if ((mPlayer != nullptr && mPlayer->isAS3()) || name.length() == 0) {
        return false;
    }
    ASValue method;
    if (!getMemberByName(name, method)) {
        return false;
    }
    // Handlers may run whole script bodies.
    ASEnvironment env(mPlayer, 1000);
    const Array<ASValue>* args = event.getArgs();
    const int32_t count = args != nullptr ? args->size() : 0;
    // Arguments are pushed last first, so the first one ends on top and stackSize() - 1 is its
    // index. With two arguments args[1] lies at 0 and args[0] at 1, and the call is given 1.
    for (int32_t i = count - 1; i >= 0; --i) {
        env.push((*args)[i]);
    }
    ASValue result;
    call_method(result, method, &env, ASValue(this), count, env.stackSize() - 1, "???");
    return true;
}

void ASObject::construct(const ASValue&) {}

void ASObject::onMemberSet(const String&, const ASValue&) {}

// Gives the object a new, empty prototype, copies the members of the constructor's "prototype"
// object into the object itself, and records the constructor. The result is null when the
// allocation fails, and the object then has no prototype.
ASObject* ASObject::attachConstructor(const ASValue& constructor)
{
    void* block = swf_new(sizeof(ASObject));
    ASObject* prototype = block != nullptr ? new (block) ASObject(mPlayer) : nullptr;
    mPrototype = prototype;
    if (prototype != nullptr) {
        prototype->mThisRedirect = mThisRedirect;
    }
    if (ASObject* c = constructor.toObject()) {
        ASValue value;
        c->getMemberByName(String("prototype"), value);
        ASObject* f = value.toObject();
        if (f != nullptr) {
            // The copy below may overwrite members this object already has, so they are saved and
            // put back: with an own x of 5 and a prototype x of 1, x is 1 after copyTo and 5 again
            // after the loop.
            MemberTable saved;
            saved.reserve(mMembers.count());
            for (const auto& entry : mMembers) {
                saved.add(entry.key, entry.value);
            }
            f->copyTo(this);
            for (const auto& entry : saved) {
                ASValue current;
                if (!getMemberByName(*entry.key, current)) {
                    continue;
                }
                if (current.tag() == ASValue::kProperty && entry.value.tag() != ASValue::kProperty) {
                    // Where the copy brought in a property, the saved value is set through it, so
                    // the accessor stays in place.
                    current.setPropertyValue(entry.value);
                } else if (!current.equals(entry.value)) {
                    // An equal value is not written back, which spares another round of hooks and
                    // setters.
                    setMemberByName(*entry.key, entry.value);
                }
            }
            if (prototype != nullptr && f->mConstructor) {
                prototype->mConstructor = f->mConstructor;
            }
        }
    }
    setConstructor(constructor);
    return prototype;
}

// A value that is not a function is passed on as undefined: the object still gets a new prototype,
// but no members are copied.
ASObject* ASObject::applyClassPrototype(const ASValue& classFunction)
{
    ASObject* function = classFunction.toObject();
    return attachConstructor(function != nullptr && function->is(kFunctionId) ? classFunction : ASValue());
}

void ASObject::setClass(ASClass* asClass)
{
    mClass = asClass;
}

void ASObject::setConstructor(const ASValue& constructor)
{
    mConstructor = constructor.toFunction();
}

bool ASObject::getConstructor(ASValue& result) const
{
    // On false the caller's result is left untouched.
    if (!mConstructor) {
        return false;
    }
    result.setObject(mConstructor.get());
    return true;
}

ASObject* ASObject::getGlobal() const
{
    return mPlayer != nullptr ? mPlayer->getGlobal() : nullptr;
}

ASObject* ASObject::getRoot() const
{
    return mPlayer != nullptr ? mPlayer->getRootObject() : nullptr;
}

// Resolves one step of the path per call, each a member lookup on the object reached so far. An
// empty path means the object itself, so "a/" leads to the same object as "a". A step that is
// missing or holds no object gives null.
ASObject* ASObject::findTarget(const char* path)
{
    if (path == nullptr || path[0] == '\0') {
        return this;
    }
    // A leading slash starts again at the root: "/a/b" is looked up there as "a/b".
    if (path[0] == '/') {
        ASObject* root = getRoot();
        return root != nullptr ? root->findTarget(path + 1) : nullptr;
    }
    // A slash is sought before a dot. "a/b.c" splits into "a" and "b.c", while "a.b/c" first asks
    // for a member called "a.b".
    const char* separator = strchr(path, '/');
    if (separator == nullptr) {
        separator = strchr(path, '.');
        // A first dot followed by another dot does not separate, so ".." is looked up whole as a
        // member name.
        if (separator != nullptr && separator[1] == '.') {
            separator = nullptr;
        }
    }
    ASValue value;
    if (separator == nullptr) {
        return getMemberByName(String(path), value) ? value.toObject() : nullptr;
    }
    if (!getMemberByName(String(path, int32_t(separator - path)), value)) {
        return nullptr;
    }
    ASObject* next = value.toObject();
    return next != nullptr ? next->findTarget(separator + 1) : nullptr;
}

ASObject* ASObject::findTargetByValue(const ASValue& value)
{
    // Only strings are read as paths; other values stand for the object they hold.
    if (value.isString()) {
        return findTarget(value.toCString());
    }
    return value.toObject();
}

// Tries several routes and stops at the first that leads to the given constructor: the object
// itself, its recorded constructor, that one's own ancestry, the constructor of an AS3 class, and
// last the prototype.
bool ASObject::instanceOf(ASObject* constructor)
{
    if (constructor == nullptr) {
        return false;
    }
    if (constructor == this && is(kFunctionId)) {
        return true;
    }
    // Without a recorded constructor the object counts as made by the
    // native Object constructor.
    ASObject* recorded = mConstructor.get();
    if (recorded != nullptr && recorded == constructor &&
        (constructor->is(kScriptFunctionId) || constructor->is(kAs3FunctionId))) {
        return true;
    }
    // Native functions are compared by callback, not by address, so two ASCppFunction objects
    // around the same callback count as one constructor.
    ASCppFunction* nativeC = as_cpp_function_cast(constructor);
    if (nativeC != nullptr) {
        ASCppFunction* nativeK = as_cpp_function_cast(recorded);
        const NativeFunction callback =
            recorded == nullptr ? as_global_object : (nativeK != nullptr ? nativeK->getCallback() : nullptr);
        if (callback != nullptr && nativeC->getCallback() == callback) {
            return true;
        }
    }
    // The test against this keeps an object that is its own constructor from recursing without
    // end; the prototype step below has the same guard.
    if (recorded != nullptr && recorded != this && recorded->instanceOf(constructor)) {
        return true;
    }
    // An AS3 class's instances are made by its constructor function.
    ASClass* asClass = as_class_cast(constructor);
    if (asClass != nullptr && recorded != nullptr && asClass->getConstructor() != nullptr &&
        recorded->instanceOf(asClass->getConstructor())) {
        return true;
    }
    // Classes with instance info answer by derivation once bytecode classes exist.
    ASObject* prototype = getProto();
    return prototype != nullptr && prototype != this && prototype->instanceOf(constructor);
}

// The old members go in any case, even when the other table is null or empty.
void ASObject::copyMembersFrom(const MemberTable* other)
{
    mMembers.clear();
    if (other == nullptr || other->count() == 0) {
        return;
    }
    // Reserves half as much again, which leaves room for later members: 10 entries reserve 15.
    mMembers.reserve(other->count() * 3 / 2);
    for (const auto& entry : *other) {
        mMembers.add(entry.key, entry.value);
    }
}

}  // namespace swfcore
