// The inspector's reports of the player's debugger record that look at
// display objects and movies: an object's members with its composite
// placement, the display tree and its log, timelines, timings, the paths to
// an object, and the messages that steer the root movie's drawing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "swfcore/core/PlayerClock.h"
#include "swfcore/core/String.h"
#include "swfcore/display/ASBitmap.h"
#include "swfcore/display/ASLoader.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/DisplayList.h"
#include "swfcore/display/DisplayObjectContainer.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/display/TransformExtra.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/script/ASArray.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASEventDispatcher.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/ListenerTable.h"
#include "swfcore/script/MethodClosure.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/PlayerDebugger.h"
#include "swfcore/script/StandardMembers.h"
#include "swfcore/script/TraitsInfo.h"
#include "swfcore/swf/ColorTransform.h"
#include "swfcore/swf/ExecuteTag.h"
#include "swfcore/swf/Matrix.h"
#include "swfcore/swf/MovieDefinition.h"
#include "swfcore/swf/PlaceObjectTag.h"
#include "swfcore/text/EditTextCharacter.h"
#include "zkf/debugger/Packet.h"

namespace swfcore {

namespace {

// Standard indices the member list treats apart (named apart from the
// property table's own, with which a unity build shares this unit).
namespace report_member {
// These values are compared with what get_standard_member_index() returns, so they must stay equal
// to the indices of the standard member table; a shift there would make inspectObject() skip or
// read the wrong members.
enum : int32_t {
    kThisUnderscore = 33,
    kThis = 34,
    kDot = 36,
    kDotDot = 37,
    kLevel0 = 38,
    kGlobalMember = 39,
    kStageMember = 40,
    kTransformMember = 42,
    kGraphicsMember = 49,
    kStageWidth = 63,
    kStageHeight = 64,
    kZ = 99,
    kScaleZ = 100,
    kRotationX = 101,
    kRotationY = 102,
    kCameraDistanceSort = 104,
};
}  // namespace report_member

// Accepts null and objects of other kinds and answers null for both, so the result of
// resolveObject() can be passed in unchecked.
Character* as_character(ASObject* object)
{
    return object != nullptr && object->is(ASObject::kCharacterId) ? static_cast<Character*>(object) : nullptr;
}

SpriteInstance* as_sprite(ASObject* object)
{
    return object != nullptr && object->is(ASObject::kSpriteId) ? static_cast<SpriteInstance*>(object) : nullptr;
}

// "G" generic, "M" sprite, "E" edit text, "C" anything else or none.
const char* kind_letter(ASObject* object)
{
    if (object == nullptr) {
        return "C";
    }
    if (object->is(Character::kGenericId)) {
        return "G";
    }
    if (object->is(ASObject::kSpriteId)) {
        return "M";
    }
    if (object->is(EditTextCharacter::kEditTextId)) {
        return "E";
    }
    return "C";
}

// The instance name, else the object's id in "<0x%x>".
std::string display_name(Character* object)
{
    // An unnamed object with id 26 is shown as "<0x1a>".
    if (object->getName().length() > 0) {
        return object->getName().c_str();
    }
    char text[32];
    std::snprintf(text, sizeof text, "<0x%x>", object->getDebugId());
    return text;
}

// Two decimals for each number: 10.5 and -3 give "10.50, -3.00". Text too long for the buffer is
// cut off by snprintf, never written past its end.
std::string pair_text(double a, double b)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.2f, %.2f", a, b);
    return text;
}

// An object without the extra record counts as flat.
bool is_3d(Character* character)
{
    TransformExtra* extra = character->findTransformExtra();
    return extra != nullptr && extra->is3D;
}

}  // namespace

// The ids are copied at the time of the event because the object may be gone when the log is asked
// for. Nothing is logged while no debugger is connected, which keeps the log from growing with
// nobody to fetch and clear it.
void PlayerDebugger::onCharacterAdded(Character* object)
{
    if (object == nullptr || !isConnected()) {
        return;
    }
    DisplayLogEntry entry;
    entry.added = true;
    entry.character = object->getDebugId();
    Character* parent = object->getParent();
    entry.parent = parent != nullptr ? parent->getDebugId() : 0u;
    entry.object = static_cast<ASObject*>(object);
    mDisplayLog.push_back(entry);
}

void PlayerDebugger::onCharacterRemoved(Character* object)
{
    if (object == nullptr || !isConnected()) {
        return;
    }
    DisplayLogEntry entry;
    entry.added = false;
    entry.character = object->getDebugId();
    // The parent is read here, so this has to be called while the object is still linked to it;
    // afterwards the entry would carry 0.
    Character* parent = object->getParent();
    entry.parent = parent != nullptr ? parent->getDebugId() : 0u;
    entry.object = static_cast<ASObject*>(object);
    mDisplayLog.push_back(entry);
}

void PlayerDebugger::sendDisplayLog()
{
    zkf::debugger::PacketWriter& packet = beginMessage(kDisplayLog);
    packet.WriteUInt32(uint32_t(mDisplayLog.size()));
    for (DisplayLogEntry& entry : mDisplayLog) {
        packet.WriteBool(entry.added);
        packet.WriteUInt32(entry.character);
        packet.WriteUInt32(entry.parent);
        // Name, class and kind are looked up only now and need a living object. For one that has
        // died, the ids from the log still go out, with placeholders in the three text fields so
        // that every entry has the same layout.
        if (Character* alive = as_character(entry.object.get())) {
            packet.WriteString(display_name(alive));
            packet.WriteString(getClassName(alive));
            packet.WriteString(kind_letter(alive));
        } else {
            packet.WriteString("");
            packet.WriteString("");
            packet.WriteString("C");
        }
    }
    send(packet);
    // Each request thus gets only the entries added since the one before.
    mDisplayLog.clear();
}

// Sends one message per member in a fixed sequence: an empty opening member, the class, the
// standard members, the composite placement of a display object, the names declared by class or
// package, the dynamic members and last the array elements. The object must not be null.
void PlayerDebugger::inspectObject(ASObject* object)
{
    const bool as3 = mPlayer->isAS3();
    sendMember(nullptr, "", ASValue());
    ASClass* asClass = object->getClass();
    // An object that is its own class gets no class entry, which would only point back at itself.
    if (as3 && asClass != nullptr && static_cast<ASObject*>(asClass) != object) {
        sendMember(object, "<class>", ASValue(static_cast<ASObject*>(asClass)));
    }

    Character* character = as_character(object);
    SpriteInstance* sprite = as_sprite(object);
    const Array<const String*>& names = get_standard_member_names();
    for (int32_t i = 0; i < names.size(); ++i) {
        const char* name = names[i]->c_str();
        // ActionScript 3 lists the names without a leading underscore, older scripts those with
        // one. For "_x" under ActionScript 3 the test is true != false, so the name is skipped;
        // "_x" in an older movie gives true != true and is kept.
        if ((name[0] == '_') != !as3) {
            continue;
        }
        const int32_t index = get_standard_member_index(*names[i]);
        switch (index) {
        case report_member::kThisUnderscore:
        case report_member::kThis:
        case report_member::kDot:
        case report_member::kDotDot:
        case report_member::kLevel0:
        case report_member::kGlobalMember:
        case report_member::kStageMember:
        case report_member::kStageWidth:
        case report_member::kStageHeight:
            // Inside the switch, continue moves on to the next name, while break goes on to the
            // read after the switch.
            continue;
        case report_member::kTransformMember:
            // Asking would make the object.
            if (sprite != nullptr && !sprite->hasTransformObject()) {
                continue;
            }
            break;
        case report_member::kGraphicsMember:
            // As with the transform member, the sprite's graphics object is listed only once it
            // exists, so that inspecting a sprite does not change it.
            if (sprite != nullptr && !sprite->hasGraphicsObject()) {
                continue;
            }
            break;
        case report_member::kZ:
        case report_member::kScaleZ:
        case report_member::kRotationX:
        case report_member::kRotationY:
        case report_member::kCameraDistanceSort:
            // Reading these would give a flat object its 3D record.
            if (character != nullptr && !is_3d(character)) {
                sendMember(object, name, ASValue(0.0));
                continue;
            }
            break;
        default:
            break;
        }
        sendMemberByName(object, name);
    }

    if (character != nullptr) {
        const Matrix& m = character->getWorldMatrix();
        // The scales are the lengths of the matrix's two axis vectors, which by themselves lose
        // the sign. A negative determinant means mirroring, and it is shown on the x scale: a =
        // -2, d = 3 with b = c = 0 has determinant -6 and gives "-2.00, 3.00". A half turn, a = d
        // = -1, has determinant 1 and stays positive.
        double sx = std::sqrt(double(m.a) * m.a + double(m.b) * m.b);
        if (double(m.a) * m.d - double(m.c) * m.b < 0.0) {
            sx = -sx;
        }
        const double sy = std::sqrt(double(m.c) * m.c + double(m.d) * m.d);
        char rotation[48];
        std::snprintf(rotation, sizeof rotation, "%.2f", double(m.getRotation()));
        char alpha[48];
        std::snprintf(alpha, sizeof alpha, "%.2f", double(character->getWorldColorTransform().channels[3].mul));
        // An object counts as visible only if it and all its ancestors are; one hidden parent is
        // enough to make this false.
        bool visible = true;
        for (Character* c = character; c != nullptr; c = c->getParent()) {
            visible = visible && c->isVisible();
        }
        sendMember(object, "<stage position>", ASValue(pair_text(m.tx, m.ty).c_str()));
        sendMember(object, "<composite scale>", ASValue(pair_text(sx, sy).c_str()));
        sendMember(object, "<composite rotation>", ASValue(rotation));
        sendMember(object, "<composite alpha>", ASValue(alpha));
        sendMember(object, "<composite visible>", ASValue(visible));
    }

    if (as3) {
        ClassRegistry& registry = mPlayer->getClassRegistry();
        Array<int32_t> traitNames;
        // Three cases: a class object shows its base and its static traits, any other object with
        // a class shows that class's instance traits, and a package without a class shows its
        // classes and values.
        if (ASClass* classObject = as_class_cast(object)) {
            ASClass* base = classObject->getBase();
            if (base != nullptr) {
                sendMember(object, "<inherited>", ASValue(static_cast<ASObject*>(base)));
            }
            classObject->collectStaticTraitNames(traitNames, false);
            for (int32_t id : traitNames) {
                sendMemberByName(object, registry.getName(id).c_str());
            }
            for (const auto& entry : object->members()) {
                bool inherited = false;
                for (ASClass* b = base; b != nullptr && !inherited; b = b->getBase()) {
                    inherited = b->findOwnMember(*entry.key) >= 0;
                }
                if (!inherited) {
                    sendMember(object, entry.key->c_str(), entry.value);
                }
            }
        } else if (asClass != nullptr) {
            asClass->collectInstanceTraitNames(traitNames, true);
            for (int32_t id : traitNames) {
                sendMemberByName(object, registry.getName(id).c_str());
            }
        } else if (object->is(ASObject::kPackageId)) {
            ASPackage* package = static_cast<ASPackage*>(object);
            // The names are copied out before the first read, so a read that changes the package's
            // tables cannot upset the loops over them.
            std::vector<std::string> packageNames;
            for (const auto& entry : package->getClasses()) {
                packageNames.emplace_back(entry.key.c_str());
            }
            for (const auto& entry : package->getValues()) {
                packageNames.emplace_back(entry.key.c_str());
            }
            for (const std::string& name : packageNames) {
                sendMemberByName(object, name.c_str());
            }
        }
    }

    // Names first: reading a member may run a getter that changes the table.
    std::vector<std::pair<std::string, ASValue>> dynamic;
    for (const auto& entry : object->members()) {
        dynamic.emplace_back(entry.key->c_str(), entry.value);
    }
    for (const auto& [name, stored] : dynamic) {
        ASValue value;
        const String key(name.c_str());
        const int32_t index = get_standard_member_index(key);
        // The standard member is tried first, then the general lookup. If both fail, the value
        // copied from the table beforehand is sent, so a member is still listed even if a getter
        // has removed it in the meantime.
        if (!(index >= 0 && object->getStandardMember(index, value)) && !object->getMember(key, value)) {
            value = stored;
        }
        sendMember(object, name.c_str(), value);
    }

    if (ASArray* array = as_array(object)) {
        for (int32_t i = 0; i < array->length(); ++i) {
            // An index needs at most 10 digits and the terminator, which fits.
            char name[16];
            std::snprintf(name, sizeof name, "%d", i);
            sendMember(object, name, array->values()[i]);
        }
    }
}

void PlayerDebugger::sendDisplayTree()
{
    zkf::debugger::PacketWriter& packet = beginMessage(kDisplayTree);
    RootMovie* root = mPlayer->getRootMovie();
    Character* top = root != nullptr ? root->getRootSprite() : nullptr;
    // Depth first with a stack of its own; a sprite's children from the
    // last entry of its display list to the first.
    std::vector<std::pair<Character*, int32_t>> pending;
    if (top != nullptr) {
        pending.emplace_back(top, 0);
    }
    while (!pending.empty()) {
        // This is a copy of the pair, so it stays valid after pop_back().
        auto [node, depth] = pending.back();
        pending.pop_back();
        Character* parent = node->getParent();
        packet.WriteUInt32(node->getDebugId());
        packet.WriteUInt32(parent != nullptr ? parent->getDebugId() : 0u);
        // The root is named for its role, whatever its instance name is.
        if (depth == 0) {
            packet.WriteString(mPlayer->isAS3() ? "stage" : "_level0");
        } else {
            packet.WriteString(display_name(node));
        }
        packet.WriteString(getClassName(node));
        packet.WriteString(kind_letter(node));
        std::vector<Character*> children;
        if (SpriteInstance* sprite = as_sprite(node)) {
            DisplayList& list = sprite->getDisplayList();
            for (int32_t i = list.size() - 1; i >= 0; --i) {
                if (Character* child = list.at(i)) {
                    children.push_back(child);
                }
            }
        }
        if (node->is(ASLoader::kLoaderId)) {
            // A loader's content is added after the entries of its display list, so it is reported
            // after them.
            if (Character* content = static_cast<ASLoader*>(node)->content.get()) {
                children.push_back(content);
            }
        }
        // The second reversal keeps the order of collection: a display list A, B, C is collected
        // as C, B, A, pushed as A, B, C, and so comes off the stack as C, B, A. Each child's
        // subtree is finished before the next child starts.
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            pending.emplace_back(*child, depth + 1);
        }
    }
    // No count precedes the tree, so this closing record marks its end. It has 0 in place of an
    // object id and, unlike the others, no parent field.
    packet.WriteUInt32(0u);
    packet.WriteString("<Target>");
    packet.WriteString("<Class>");
    packet.WriteString("<Type>");
    send(packet);
}

// Walks the object graph from the root sprite and, in ActionScript 3, from every registered class,
// and reports how the target can be reached. Each pending entry carries the path that led to it,
// and each kind of reference adds its own suffix, so the text shows what holds the object.
void PlayerDebugger::findPaths(ASObject* target)
{
    // The hooks stay off during the walk, so that reading the objects does not set them off. The
    // former state is put back at the end, not simply true, since they may have been off already;
    // an early return added in between would have to restore it too.
    const bool hooks = mHooksActive;
    mHooksActive = false;
    std::vector<std::string> results;
    std::set<ASObject*> visited;
    // Depth first in the order of the members, with a stack of its own so
    // that a long chain never deepens the native stack.
    std::vector<std::pair<ASObject*, std::string>> pending;
    // Children are pushed in reverse so that the first is visited first. Their paths are moved
    // out, so the vector passed in must not be read afterwards.
    const auto visitLater = [&pending](std::vector<std::pair<ASObject*, std::string>>& children) {
        pending.insert(pending.end(), std::make_move_iterator(children.rbegin()),
                       std::make_move_iterator(children.rend()));
    };
    std::vector<std::pair<ASObject*, std::string>> starts;
    RootMovie* root = mPlayer->getRootMovie();
    if (Character* top = root != nullptr ? root->getRootSprite() : nullptr) {
        starts.emplace_back(top, "stage");
    }
    if (mPlayer->isAS3()) {
        for (const auto& package : mPlayer->getClassRegistry().getPackages()) {
            if (ASPackage* p = package.value.get()) {
                for (const auto& entry : p->getClasses()) {
                    if (ASClass* c = entry.value.get()) {
                        // A class Sprite in a package flash.display starts with the path
                        // "flash.display.Sprite".
                        starts.emplace_back(c, std::string(package.key.c_str()) + "." + entry.key.c_str());
                    }
                }
            }
        }
    }
    visitLater(starts);
    while (!pending.empty()) {
        // Plain variables, not a structured binding: the frame-script
        // lambda below captures the path.
        ASObject* object = pending.back().first;
        const std::string path = std::move(pending.back().second);
        pending.pop_back();
        // The target is compared before the visited check, so it is reported once for each
        // reference met on the way. If A and B both hold it, both paths are listed.
        if (object == target) {
            results.push_back(path);
        }
        // Each object's members are walked only once, which is also what ends cycles. If A and B
        // share X and X holds the target, only the path through whichever reached X first is
        // reported.
        if (!visited.insert(object).second) {
            continue;
        }
        std::vector<std::pair<ASObject*, std::string>> children;
        // ActionScript 3 slots (class statics, instance fields, consts)
        // hold what their traits name, outside the member table; in slot
        // order, since the name table is a hash.
        if (const TraitsInfo* traits = mPlayer->isAS3() ? object->getTraits() : nullptr) {
            std::vector<std::pair<int32_t, int32_t>> slots;  // slot, name id
            for (const auto& entry : traits->slotTable) {
                slots.emplace_back(entry.value, entry.key);
            }
            // Pairs compare by their first half, so the slot number decides the order and the name
            // id only breaks ties.
            std::sort(slots.begin(), slots.end());
            ClassRegistry& registry = mPlayer->getClassRegistry();
            for (const auto& [slot, nameId] : slots) {
                ASValue value;
                // Slots that cannot be read or hold something other than an object lead nowhere
                // and are left out.
                ASObject* child =
                    object->getSlot(slot, value) && value.tag() == ASValue::kObject ? value.toObject() : nullptr;
                if (child != nullptr) {
                    children.emplace_back(child, path + "." + registry.getName(nameId).c_str());
                }
            }
        }
        for (const auto& entry : object->members()) {
            if (ASObject* child = entry.value.tag() == ASValue::kObject ? entry.value.toObject() : nullptr) {
                children.emplace_back(child, path + "[\"" + entry.key->c_str() + "\"]");
            }
        }
        if (object->is(Character::kContainerId)) {
            DisplayList& list = static_cast<DisplayObjectContainer*>(object)->getDisplayList();
            for (int32_t i = 0; i < list.size(); ++i) {
                if (Character* child = list.at(i)) {
                    children.emplace_back(child, path + "." + child->getName().c_str());
                }
            }
        }
        if (object->is(ASEventDispatcher::kDispatcherId)) {
            ASEventDispatcher* dispatcher = static_cast<ASEventDispatcher*>(object);
            for (int32_t table = 0; table < 2; ++table) {
                for (const auto& entry : dispatcher->getListenerTable(table)) {
                    const std::string type = entry.key.c_str();
                    Array<ListenerEntry>& listeners = const_cast<Array<ListenerEntry>&>(entry.value);
                    for (int32_t i = listeners.size() - 1; i >= 0; --i) {
                        ListenerEntry& listener = listeners[i];
                        ASObject* owner = listener.boundObject.get();
                        // Weak listeners are not followed. One without a bound object is skipped
                        // together with its function.
                        if (listener.weak || owner == nullptr) {
                            continue;
                        }
                        children.emplace_back(owner, path + "[\"" + type + "\" event owner]");
                        if (ASFunction* function = listener.function.get()) {
                            children.emplace_back(function, path + "[\"" + type + "\" event func]");
                        }
                    }
                }
            }
        }
        // A method closure leads to two objects, the function and the object it is bound to, and
        // each gets a path of its own.
        if (object->is(ASObject::kMethodClosureId)) {
            MethodClosure* closure = static_cast<MethodClosure*>(object);
            if (ASFunction* function = closure->getFunction()) {
                children.emplace_back(function, path + "[binding func]");
            }
            if (ASObject* owner = closure->getThisObject()) {
                children.emplace_back(owner, path + "[binding owner]");
            }
        }
        if (object->is(Character::kBitmapId)) {
            if (ASObject* data = static_cast<ASBitmap*>(object)->getBitmapData()) {
                children.emplace_back(data, path + ".bitmap");
            }
        }
        if (ASArray* array = as_array(object)) {
            for (int32_t i = 0; i < array->length(); ++i) {
                const ASValue& element = array->values()[i];
                if (ASObject* child = element.tag() == ASValue::kObject ? element.toObject() : nullptr) {
                    children.emplace_back(child, path + "[" + std::to_string(i) + "]");
                }
            }
        }
        if (SpriteInstance* sprite = as_sprite(object)) {
            // The lambda refers to the local path and child list, so it is only good for calls
            // made before this statement ends.
            sprite->forEachFrameScript([&](int32_t frame, ASFunction* function) {
                if (function != nullptr) {
                    children.emplace_back(function, path + "[frame script " + std::to_string(frame) + "]");
                }
            });
        }
        visitLater(children);
    }
    // The message starts after the walk because the number of paths is its first field. A target
    // that was not reached gets a count of 0.
    zkf::debugger::PacketWriter& packet = beginMessage(kPaths);
    packet.WriteUInt32(uint32_t(results.size()));
    for (const std::string& path : results) {
        packet.WriteString(path);
    }
    send(packet);
    mHooksActive = hooks;
}

void PlayerDebugger::sendTimeline(ASObject* object)
{
    SpriteInstance* sprite = as_sprite(object);
    if (sprite == nullptr) {
        // Anything but a sprite, null included, is answered with an empty timeline: no labels, no
        // children, no frames. These are the same three counts that head the parts of a full
        // answer.
        send(beginMessage(kTimeline).WriteUInt32(0u).WriteUInt32(0u).WriteUInt32(0u));
        return;
    }
    MovieDefinition* definition = sprite->getDefinition();
    // A sprite whose definition is missing or of another kind gets no answer at all.
    if (definition == nullptr ||
        !(definition->is(CharacterDef::kSpriteDefinitionId) || definition->is(CharacterDef::kMovieDefinitionId))) {
        return;
    }
    zkf::debugger::PacketWriter& packet = beginMessage(kTimeline);
    Array<FrameLabel> labels;
    definition->getFrameLabels(labels);
    packet.WriteUInt32(uint32_t(labels.size()));
    for (const FrameLabel& label : labels) {
        packet.WriteString(label.label != nullptr ? label.label->c_str() : "");
        packet.WriteUInt32(uint32_t(label.frame));
    }
    DisplayList& list = sprite->getDisplayList();
    packet.WriteUInt32(uint32_t(list.size()));
    for (int32_t i = 0; i < list.size(); ++i) {
        // An empty place in the list keeps its entry, as the count sent above includes it.
        Character* child = list.at(i);
        packet.WriteString(child != nullptr ? child->getName().c_str() : "");
        packet.WriteUInt32(child != nullptr ? uint32_t(child->getDepth()) : 0u);
    }
    packet.WriteUInt32(uint32_t(definition->getFrameCount()));
    for (int32_t frame = 0; frame < definition->getFrameCount(); ++frame) {
        const Array<ExecuteTag*>* playlist = definition->getPlaylist(frame);
        const int32_t count = playlist != nullptr ? playlist->size() : 0;
        packet.WriteUInt32(uint32_t(count));
        const bool script = sprite->hasFrameScript(frame);
        for (int32_t i = 0; i < count; ++i) {
            const ExecuteTag* tag = (*playlist)[i];
            packet.WriteUInt32(uint32_t(tag->getDepth()));
            // A frame script belongs to the frame and not to a tag, so it is shown on the first
            // tag. With three tags and a script, tag 0 is marked, while tags 1 and 2 are marked
            // only if they are action tags themselves.
            packet.WriteBool(tag->isActionTag() || (i == 0 && script));
            packet.WriteBool(tag->isPlaceTag());
            packet.WriteBool(tag->getDepthIdKey() != -1);
            // The place tag test has to come first: the cast is valid only for such a tag.
            packet.WriteBool(tag->isPlaceTag() && static_cast<const PlaceObjectTag*>(tag)->getClipEvents().size() > 0);
        }
    }
    send(packet);
}

void PlayerDebugger::sendTimings(ASObject* object)
{
    Character* character = as_character(object);
    if (character == nullptr) {
        return;
    }
    zkf::debugger::PacketWriter& packet = beginMessage(kTimings);
    packet.WriteUInt32(character->getDebugId());
    packet.WriteUInt32(uint32_t(character->getLastAdvanceTime()));
    packet.WriteUInt32(uint32_t(character->getLastDisplayTime()));
    send(packet);
    // Clearing both times after the report keeps an old measurement from being sent twice. Until
    // the object is advanced or displayed again, the next report carries -1, which arrives as
    // 0xFFFFFFFF in the unsigned field.
    character->setLastAdvanceTime(-1);
    character->setLastDisplayTime(-1);
}

void PlayerDebugger::sendCurrentFrame(ASObject* object)
{
    // Anything but a sprite gets no reply, so the asking side must not wait for one.
    if (SpriteInstance* sprite = as_sprite(object)) {
        send(beginMessage(kCurrentFrame).WriteUInt32(uint32_t(sprite->getCurrentFrame())));
    }
}

void PlayerDebugger::gotoFrame(ASObject* object, int32_t frame)
{
    if (SpriteInstance* sprite = as_sprite(object)) {
        sprite->gotoFrame(frame);
    }
}

// Only asks the root movie for a collection; without a root movie the request is dropped.
void PlayerDebugger::markCollection()
{
    if (RootMovie* root = mPlayer->getRootMovie()) {
        root->requestCollection();
    }
}

Character* PlayerDebugger::getIsolatedCharacter()
{
    // What is stored is an id and not a pointer, so it is resolved on every call. An id that no
    // longer leads to a character gives null.
    return as_character(resolveObject(mIsolated));
}

// Returns true for every message type listed here, even if its data is too short and nothing was
// done, and false only for other types. The result therefore tells whether the type was
// recognised, not whether the request succeeded.
bool PlayerDebugger::handleReportMessage(int32_t type, zkf::debugger::PacketReader& reader)
{
    const auto readId = [&reader](uint32_t& id) {
        // A short message leaves the id as it was and consumes nothing.
        if (reader.Available() < 4) {
            return false;
        }
        id = uint32_t(reader.ReadInt32());
        return true;
    };
    uint32_t id = 0;
    switch (type) {
    case kSetMember: {
        if (!readId(id)) {
            return true;
        }
        std::string name;
        std::string text;
        // The two strings follow the id in this order, and the second is read only if the first
        // succeeded. The member is set only when all three have arrived.
        if (!readString(reader, name) || !readString(reader, text)) {
            return true;
        }
        setMember(id, name.c_str(), text.c_str());
        return true;
    }
    case kAskMembers:
        if (readId(id)) {
            if (ASObject* object = resolveObject(id)) {
                inspectObject(object);
            }
        }
        return true;
    case kIsolate:
        if (readId(id)) {
            // An id that does not lead to a character is stored as 0, so sending such an id also
            // ends an earlier isolation.
            mIsolated = as_character(resolveObject(id)) != nullptr ? id : 0u;
        }
        return true;
    case kShowBitmap:
        if (readId(id)) {
            // The number is stored unchecked; getShownBitmap() tests its range at each use.
            mShownBitmap = id;
        }
        return true;
    case kDebugDrawMode:
        if (reader.Available() >= 4) {
            const int32_t mode = reader.ReadInt32();
            if (RenderHandler* handler = get_render_handler()) {
                handler->setDebugDrawMode(mode);
            }
        }
        return true;
    case kAskFonts:
        sendFontReport();
        return true;
    case kAskCacheTextures:
        sendCacheTextures();
        return true;
    case kAskBitmaps:
        sendBitmaps();
        return true;
    case kAskDisplayTree:
        sendDisplayTree();
        return true;
    case kAskScopes:
        sendScopes();
        return true;
    case kAskTimeline:
        if (readId(id)) {
            // The object may be null here: sendTimeline() then answers with an empty timeline.
            sendTimeline(resolveObject(id));
        }
        return true;
    case kAskCurrentFrame:
        if (readId(id)) {
            sendCurrentFrame(resolveObject(id));
        }
        return true;
    case kGotoFrame:
        // The id is consumed before the second test, so the message needs 8 bytes in all: 4 for
        // the id and 4 for the frame.
        if (readId(id) && reader.Available() >= 4) {
            gotoFrame(resolveObject(id), reader.ReadInt32());
        }
        return true;
    case kAskTimings:
        if (readId(id)) {
            sendTimings(resolveObject(id));
        }
        return true;
    case kAskPaths:
        if (readId(id)) {
            // Null must be caught here, since no entry of the walk is null and the search could
            // never match it.
            if (ASObject* target = resolveObject(id)) {
                findPaths(target);
            }
        }
        return true;
    case kAskFunctionSource:
        if (readId(id)) {
            sendFunctionSource(resolveObject(id));
        }
        return true;
    case kAskDisplayLog:
        sendDisplayLog();
        return true;
    case kAskNothing:
        send(beginMessage(kNothing));
        return true;
    case kAskClassCounts:
        sendClassCounts();
        return true;
    case kAskInstances: {
        std::string name;
        if (readString(reader, name)) {
            sendInstances(name.c_str());
        }
        return true;
    }
    case kMarkCollection:
        markCollection();
        return true;
    case kSetTimeMark:
        if (reader.Available() >= 1) {
            uint8_t flag = 0;
            reader.Read(&flag, 1);
            // Only a flag of 1 sets the mark to the current time; any other value clears it to 0.
            mTimeMark = flag == 1 ? get_time_ms() : 0;
        }
        return true;
    default:
        // The type is unknown here, and nothing has been read from the packet, so the caller can
        // still offer it elsewhere.
        return false;
    }
}

}  // namespace swfcore
