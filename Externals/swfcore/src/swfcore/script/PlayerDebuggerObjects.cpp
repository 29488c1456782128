// The parts of the player's debugger record that look at script objects:
// ids back to objects, class names, the birth and death of objects, the
// members the tool reads and sets, and the reports over the Player's objects
// (class counts, instances, scopes, the collection report).
#include <cstdio>
#include <cstring>
#include <string>

#include "swfcore/core/PlayerClock.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/DebuggerModule.h"
#include "swfcore/script/InstructionTable.h"
#include "swfcore/script/MethodClosure.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/PlayerDebugger.h"
#include "swfcore/script/abc_def.h"
#include "swfcore/script/as_3_function.h"
#include "zkf/debugger/Packet.h"

namespace swfcore {

void PlayerDebugger::onObjectCreated(ASObject* object)
{
    // Read back by passesTimeMark, which limits reports to objects born since a chosen moment.
    mBirthTimes[object] = get_time_ms();
}

void PlayerDebugger::onObjectDestroyed(ASObject* object)
{
    // Only the object's own part is left while it dies: its class record
    // and constructor still answer, its kind no longer does. The global
    // names are not rebuilt from inside a destructor.
    std::string name;
    if (mPlayer != nullptr && mPlayer->isAS3()) {
        name = getClassName(object);
    } else if (ASFunction* constructor = object->getConstructorFunction()) {
        const auto found = mGlobalNames.find(constructor);
        if (found != mGlobalNames.end()) {
            name = found->second;
        }
    }
    if (name.empty()) {
        name = "Object";
    }
    // Deaths add up by name until the next collection report.
    ++mDestroyedCounts[name];
    // Without this, a new object at the same address could be taken for the old one.
    mBirthTimes.erase(object);
    // A dead object may have held a place in the global names.
    mGlobalNames.erase(object);
}

// Sends the number of names, then each name with its count of destroyed objects since the last
// report. The counts are cleared even with no tool connected, so that one connecting later does
// not get old deaths.
void PlayerDebugger::sendGcReport()
{
    if (isConnected()) {
        zkf::debugger::PacketWriter& packet = beginMessage(kGcReport);
        packet.WriteUInt32(uint32_t(mDestroyedCounts.size()));
        for (const auto& [name, count] : mDestroyedCounts) {
            packet.WriteString(name);
            packet.WriteUInt32(uint32_t(count));
        }
        send(packet);
    }
    mDestroyedCounts.clear();
}

// Turns an id from the tool back into an object. Null comes back for id 0, for an unknown id and
// for an object of another player; an object that has no player is accepted.
ASObject* PlayerDebugger::resolveObject(uint32_t id)
{
    if (id == 0 || mPlayer == nullptr) {
        return nullptr;
    }
    // Script objects forget their id when they die, so a found id names a
    // live object.
    ASObject* object = ASObject::findByDebugId(id);
    if (object == nullptr) {
        return nullptr;
    }
    Player* owner = object->getPlayer();
    return owner == mPlayer || owner == nullptr ? object : nullptr;
}

// Picks the best name available. ActionScript 3 objects take the qualified name of their class;
// otherwise the constructor's path in the global names is used. If that gives nothing, the
// object's kind decides, with "Object" as the last resort. A null object gives an empty string.
std::string PlayerDebugger::getClassName(ASObject* object)
{
    std::string name;
    if (object == nullptr) {
        return name;
    }
    if (mPlayer != nullptr && mPlayer->isAS3()) {
        if (object->is(ASObject::kClassId)) {
            name = "Class";
        } else if (ASClass* asClass = object->getClass()) {
            String qualified;
            asClass->getQualifiedName(qualified);
            name = qualified.c_str();
        }
    } else if (mPlayer != nullptr) {
        ASFunction* constructor = object->getConstructorFunction();
        if (constructor != nullptr) {
            auto found = mGlobalNames.find(constructor);
            // The names are rebuilt only when a script function is missing from them, since the
            // constructor may have been defined after the last build. Other constructors do not
            // trigger the walk.
            if (found == mGlobalNames.end() && constructor->is(ASObject::kScriptFunctionId)) {
                buildGlobalNames();
                found = mGlobalNames.find(constructor);
            }
            if (found != mGlobalNames.end()) {
                name = found->second;
            }
        }
    }
    if (!name.empty()) {
        return name;
    }
    if (object->is(ASObject::kCharacterId)) {
        return "flash.display.DisplayObject";
    }
    // Asked before the function kind because a closure is an ASFunction as well and would
    // otherwise be reported as one.
    if (object->is(ASObject::kMethodClosureId)) {
        return "FunctionBinding";
    }
    if (object->is(ASObject::kFunctionId)) {
        return "Function";
    }
    if (object->is(ASObject::kClassId)) {
        return "Class";
    }
    if (object->is(ASObject::kPackageId)) {
        return "Package";
    }
    if (object->is(ASObject::kEventId)) {
        return "Event";
    }
    return "Object";
}

// Gives each object reachable through object members of the global one a dotted path: member "b"
// of global member "a" becomes "a.b". The global object itself gets an empty path.
void PlayerDebugger::buildGlobalNames()
{
    mGlobalNames.clear();
    ASObject* global = mPlayer != nullptr ? mPlayer->getGlobal() : nullptr;
    if (global == nullptr) {
        return;
    }
    // Depth first with a stack of its own: a long chain of objects never
    // deepens the native stack.
    std::vector<std::pair<ASObject*, std::string>> pending = {{global, ""}};
    while (!pending.empty()) {
        auto [object, path] = std::move(pending.back());
        pending.pop_back();
        // An object can wait on the stack under several paths. The first one taken off names it,
        // and the later ones are dropped here, which also stops cycles.
        if (!mGlobalNames.emplace(object, path).second) {
            continue;
        }
        std::vector<std::pair<ASObject*, std::string>> children;
        for (const auto& entry : object->members()) {
            ASObject* child = entry.value.tag() == ASValue::kObject ? entry.value.toObject() : nullptr;
            if (child != nullptr && mGlobalNames.count(child) == 0) {
                children.emplace_back(child,
                                      path.empty() ? std::string(entry.key->c_str()) : path + "." + entry.key->c_str());
            }
        }
        // The first member is visited first, so that its path wins.
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

// Writes the object's id, or 0 for none, then the member name and its value. For a property, the
// value read from it is sent in place of the property itself.
void PlayerDebugger::sendMember(ASObject* object, const char* name, const ASValue& value)
{
    zkf::debugger::PacketWriter& packet = beginMessage(kMember);
    packet.WriteUInt32(object != nullptr ? object->getDebugId() : 0u);
    packet.WriteString(name);
    if (value.tag() == ASValue::kProperty) {
        ASValue read;
        value.getPropertyValue(read);
        writeValue(packet, read);
    } else {
        writeValue(packet, value);
    }
    send(packet);
}

void PlayerDebugger::sendMemberByName(ASObject* object, const char* name)
{
    ASValue value;
    if (object->getMemberByName(String(name), value)) {
        sendMember(object, name, value);
    }
}

// Sets a member from text typed in the tool, read according to the type the member has now. For a
// number "12" gives 12 and "abc" gives NaN; for a boolean only "true" is true; a string takes the
// text as it is. Other types are left alone, and a member that doesn't exist is not created.
void PlayerDebugger::setMember(uint32_t id, const char* name, const char* text)
{
    ASObject* object = resolveObject(id);
    if (object == nullptr) {
        return;
    }
    const String member(name);
    ASValue old;
    if (!object->getMemberByName(member, old)) {
        return;
    }
    // The type has to come from the value behind the property, as the property tag itself matches
    // no case below.
    if (old.tag() == ASValue::kProperty) {
        ASValue read;
        old.getPropertyValue(read);
        old = read;
    }
    String scratch;
    std::printf("setMember %s, old=%s new=%s\n", name, old.toString(scratch).c_str(), text);
    std::fflush(stdout);
    switch (old.tag()) {
    case ASValue::kNumber: {
        double number = 0.0;
        object->setMemberByName(member, ASValue(string_to_number(text, &number) ? number : get_nan()));
        break;
    }
    case ASValue::kBoolean:
        object->setMemberByName(member, ASValue(std::strcmp(text, "true") == 0));
        break;
    case ASValue::kSharedString:
    case ASValue::kOwnedString:
        object->setMemberByName(member, ASValue(text));
        break;
    default:
        break;
    }
    // Runs even when nothing was set, so the tool sees what the object holds now.
    inspectObject(object);
}

// A mark of 0 lets every object through. Otherwise the birth time must be known and not before the
// mark: with a mark of 500, an object born at 500 passes and one born at 499 doesn't.
bool PlayerDebugger::passesTimeMark(const ASObject* object) const
{
    if (mTimeMark == 0) {
        return true;
    }
    const auto found = mBirthTimes.find(object);
    return found != mBirthTimes.end() && found->second >= mTimeMark;
}

void PlayerDebugger::sendClassCounts()
{
    // Objects of ActionScript 3 classes are in the heap list like every
    // other object the Player made, so one walk counts them all once.
    std::map<std::string, int32_t> counts;
    for (int32_t i = 0; i < mPlayer->getHeapObjectCount(); ++i) {
        ASObject* object = mPlayer->getHeapObject(i);
        if (object != nullptr && passesTimeMark(object)) {
            ++counts[getClassName(object)];
        }
    }
    // The message starts with the number of classes, which is known only after the walk, so
    // counting and writing are separate steps.
    zkf::debugger::PacketWriter& packet = beginMessage(kClassCounts);
    packet.WriteUInt32(uint32_t(counts.size()));
    for (const auto& [name, count] : counts) {
        packet.WriteString(name);
        packet.WriteUInt32(uint32_t(count));
    }
    send(packet);
}

// Compares against the names getClassName gives, so fallback names such as "Function" can be asked
// for too. The matches are gathered first because their number goes ahead of them.
void PlayerDebugger::sendInstances(const char* className)
{
    std::vector<ASObject*> found;
    for (int32_t i = 0; i < mPlayer->getHeapObjectCount(); ++i) {
        ASObject* object = mPlayer->getHeapObject(i);
        if (object != nullptr && passesTimeMark(object) && getClassName(object) == className) {
            found.push_back(object);
        }
    }
    zkf::debugger::PacketWriter& packet = beginMessage(kInstances);
    packet.WriteUInt32(uint32_t(found.size()));
    for (ASObject* object : found) {
        // This is the id that resolveObject accepts when the tool asks about the object later.
        packet.WriteUInt32(object->getDebugId());
        packet.WriteUInt32(uint32_t(object->getRefCount()));
        packet.WriteString(object->toString());
    }
    send(packet);
}

// Sends the source file and line of an ActionScript 3 function, looking through a closure to the
// function it binds. Any other object, or a function whose code has no line near its start, sends
// nothing.
void PlayerDebugger::sendFunctionSource(ASObject* object)
{
    if (object != nullptr && object->is(ASObject::kMethodClosureId)) {
        object = static_cast<MethodClosure*>(object)->getFunction();
    }
    if (object == nullptr || !object->is(ASObject::kAs3FunctionId)) {
        return;
    }
    as_3_function* function = static_cast<as_3_function*>(object);
    String file;
    int32_t line = 0;
    // The size is tested before the address of the first byte is taken, as an empty array has
    // none.
    if (function->getAbc() == nullptr || function->code.size() == 0 ||
        !avm2_find_source_position(&function->code[0], function->code.size(), *function->getAbc(), file, line)) {
        return;
    }
    zkf::debugger::PacketWriter& packet = beginMessage(kFunctionSource);
    packet.WriteString(as3FileToPath(file.c_str()));
    packet.WriteUInt32(uint32_t(line));
    send(packet);
}

// Sends pairs of id and name with no count in front. ActionScript 3 lists the registered packages;
// otherwise the global object is the single scope, and the message has no pairs if that is
// missing.
void PlayerDebugger::sendScopes()
{
    zkf::debugger::PacketWriter& packet = beginMessage(kScopes);
    if (mPlayer->isAS3()) {
        for (const auto& entry : mPlayer->getClassRegistry().getPackages()) {
            ASPackage* package = entry.value.get();
            packet.WriteUInt32(package != nullptr ? package->getDebugId() : 0u);
            packet.WriteString(entry.key.length() == 0 ? "<default>" : entry.key.c_str());
        }
    } else if (ASObject* global = mPlayer->getGlobal()) {
        packet.WriteUInt32(global->getDebugId());
        packet.WriteString("globals");
    }
    send(packet);
}

}  // namespace swfcore
