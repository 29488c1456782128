// The part of abc_def that turns trait lists into slots, method indices and
// member values at run time (the reading is in abc_def.cpp).
#include <algorithm>
#include <cstring>

#include "swfcore/core/String.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/ScriptScope.h"
#include "swfcore/script/abc_def.h"
#include "swfcore/script/as_3_function.h"

namespace swfcore {

namespace {

// A table that holds more than three times fewer entries than room gives
// the room back.
template <class Table>
void shrinkSlotTable(Table& table)
{
    if (table.count() * 3 < table.capacity()) {
        // Room for half as many entries again is left: 10 entries in a capacity of 40 shrink it to
        // 15.
        table.setCapacity(table.count() * 3 / 2);
    }
}

// Only for these kinds does layoutSlots() take the trait's own id as a slot number; other kinds
// are numbered automatically.
bool takesExplicitId(const Trait& t)
{
    return t.kind() == Trait::kSlot || t.kind() == Trait::kConst || t.kind() == Trait::kClass;
}

}  // namespace

// Files a name as private or public the first time it is seen. The value 1 for a private name is
// only a mark, while a public name keeps its name id for findPublicName().
void abc_def::enterName(const TraitsInfo& source, int32_t traitIndex, int32_t nameId)
{
    const String* text = &mRegistry->getName(nameId);
    if (source.abc != nullptr && source.abc->isPrivateName(source.traits[traitIndex].name())) {
        if (mPrivateNames.find(text) < 0) {
            mPrivateNames.set(text, 1);
        }
        return;
    }
    if (mPublicNames.find(text) < 0) {
        mPublicNames.set(text, nameId);
    }
}

int32_t abc_def::findPublicName(const String& name) const
{
    const int32_t entry = mPublicNames.find(&name);
    return entry >= 0 ? mPublicNames.entryAt(entry).value : -1;
}

// One of two passes over a trait list. The explicit pass must come first: it moves nextSlot past
// the highest fixed id, so the automatic pass can't hand out a number already taken. With fixed
// ids 1 and 5, the automatic slots start at 6.
void abc_def::layoutSlots(TraitsInfo& target, const TraitsInfo& source, bool explicitIds, int32_t lowestId)
{
    if (mRegistry == nullptr || source.abc == nullptr) {
        return;
    }
    target.slotTable.reserve(std::max(source.traits.size(), target.slotTable.count()));
    InstanceInfo* methodTarget = target.kind == TraitsInfo::kInstance ? static_cast<InstanceInfo*>(&target) : nullptr;
    for (int32_t i = 0; i < source.traits.size(); ++i) {
        const Trait& t = source.traits[i];
        const int32_t nameId = source.traitNameId(i);
        if (nameId < 0) {
            continue;
        }
        // Methods of an instance take no slot but a dense index into the method table. A name
        // already entered keeps its index, so an override replaces the inherited method, and a
        // getter and setter of one name share an entry.
        if (methodTarget != nullptr && t.isMethodLike()) {
            if (methodTarget->methodNames.find(nameId) < 0) {
                enterName(source, i, nameId);
                methodTarget->methodNames.set(nameId, methodTarget->methodCount++);
            }
            continue;
        }
        // An id below lowestId counts as none, since that number already belongs to a base; the
        // trait is then numbered in the automatic pass.
        const int32_t explicitId = takesExplicitId(t) && t.id >= lowestId ? t.id : 0;
        // Each pass takes its own half of the traits, and a name that already has a slot keeps it.
        if ((explicitId != 0) != explicitIds || target.slotTable.find(nameId) >= 0) {
            continue;
        }
        enterName(source, i, nameId);
        if (explicitId != 0) {
            target.slotTable.set(nameId, explicitId);
            target.nextSlot = std::max(target.nextSlot, explicitId + 1);
        } else {
            target.slotTable.set(nameId, target.nextSlot++);
        }
    }
}

void abc_def::layoutStaticSlots(TraitsInfo& target)
{
    target.slotTable.reserve(target.traits.size());
    layoutSlots(target, target, true);
    layoutSlots(target, target, false);
    shrinkSlotTable(target.slotTable);
}

void abc_def::layoutInstanceSlots(InstanceInfo& target, ASClass* asClass)
{
    int32_t own = 0;
    // Estimates the room needed, the class's own slots plus those of its base, so that the table
    // need not grow while it is filled.
    for (const Trait& t : target.traits) {
        own += t.isMethodLike() ? 0 : 1;
    }
    ASClass* base = asClass != nullptr ? asClass->getBase() : nullptr;
    if (base != nullptr && base->getInstanceInfo() != nullptr) {
        own += base->getInstanceInfo()->slotTable.count();
    }
    target.slotTable.reserve(std::max(own, target.slotTable.count()));
    if (asClass != nullptr) {
        const Array<ASClass*>& chain = asClass->getChain();
        // The chain is walked from its last entry to its first, and the numbers given out early
        // are final, because layoutSlots() passes over names it already knows.
        for (int32_t i = chain.size() - 1; i >= 0; --i) {
            if (const InstanceInfo* info = chain[i]->getInstanceInfo()) {
                // getslot and setslot in the class's code name these
                // numbers; the bases' slots keep theirs.
                const int32_t firstOwn = target.nextSlot;
                // Both passes get the same firstOwn, taken before them, because the first pass may
                // raise nextSlot. If the bases end at slot 3, firstOwn is 4: an own id of 4 is
                // kept, while an id of 2 is replaced by an automatic number.
                layoutSlots(target, *info, true, firstOwn);
                layoutSlots(target, *info, false, firstOwn);
            }
        }
    }
    shrinkSlotTable(target.slotTable);
}

namespace {

// Every instance runs this per slot: compare the bytes, make no String.
template <size_t N>
bool isText(const String& text, const char (&literal)[N])
{
    // N counts the literal's closing zero, so "int" has N 4 and three bytes are compared. The
    // length test comes first and keeps memcmp inside the text.
    return size_t(text.length()) == N - 1 && std::memcmp(text.c_str(), literal, N - 1) == 0;
}

// A slot without a value starts at its declared type's default.
void typeDefault(const abc_def& abc, int32_t typeName, ASValue& value)
{
    // Index 0 stands for the untyped `*`, whose default is undefined; an index outside the pool is
    // treated alike.
    if (typeName <= 0 || typeName >= abc.getMultinamePool().size()) {
        value.setUndefined();
        return;
    }
    // Only the local name is compared; the namespace of the type plays no part.
    const String& type = abc.getString(abc.getMultinamePool()[typeName].name());
    if (isText(type, "Boolean")) {
        value.setBool(false);
    } else if (isText(type, "int") || isText(type, "uint") || isText(type, "Number")) {
        value.setNumber(0);
    } else {
        value.setObject(nullptr);
    }
}

void slotValue(const abc_def& abc, const Trait& t, ASValue& value)
{
    switch (t.valueKind) {
    case abc_def::kUtf8:
    case abc_def::kInt:
    case abc_def::kUInt:
    case abc_def::kDouble:
    case abc_def::kFalse:
    case abc_def::kTrue:
    case abc_def::kNull:
        abc.getConstant(t.valueKind, t.valueIndex, value);
        break;
    case abc_def::kNamespace:
        value.setObject(nullptr);
        break;
    case abc_def::kUndefined:
        value.setUndefined();
        break;
    default:
        // For slots and constants t.index is the multiname of the declared type, whereas for
        // methods and accessors it is a method index.
        typeDefault(abc, t.index, value);
        break;
    }
}

}  // namespace

// Gives an object the values for one trait list. The list supplies constants and functions, while
// the object's own traits supply the slot and method numbers, so the layout has to be done before.
// The two may differ, as when a base's list is installed on an instance.
void abc_def::installTraits(ASObject* object, const TraitsInfo& list)
{
    abc_def* abc = list.abc;
    if (object == nullptr || abc == nullptr || abc->mRegistry == nullptr) {
        return;
    }
    TraitsInfo* traits = object->getTraits();
    // nextSlot - 1 is the highest number in use. The count is set only while it is 0, so
    // installing a further list leaves the existing slots alone.
    if (traits != nullptr && object->getSlotCount() == 0) {
        object->setSlotCount(traits->nextSlot - 1);
    }
    InstanceInfo* methodTarget =
        traits != nullptr && traits->kind == TraitsInfo::kInstance ? static_cast<InstanceInfo*>(traits) : nullptr;
    if (methodTarget != nullptr && methodTarget->methods.size() < methodTarget->methodCount) {
        methodTarget->methods.resize(methodTarget->methodCount);
    }
    for (int32_t i = 0; i < list.traits.size(); ++i) {
        const Trait& t = list.traits[i];
        const int32_t nameId = list.traitNameId(i);
        const String& name = abc->mRegistry->getName(nameId);
        ASValue value;
        switch (t.kind()) {
        case Trait::kSlot:
        case Trait::kConst:
            slotValue(*abc, t, value);
            break;
        case Trait::kMethod: {
            as_3_function* f = abc->getMethod(t.index);
            const int32_t index = methodTarget != nullptr ? methodTarget->findMethodIndex(nameId) : -1;
            if (index >= 0 && index < methodTarget->methods.size()) {
                // The function goes into the table of the InstanceInfo, which belongs to the
                // traits and not to this object; continue therefore skips setMemberAt() below.
                methodTarget->methods[index].setObject(f);
                continue;
            }
            value.setObject(f);
            break;
        }
        case Trait::kGetter:
        case Trait::kSetter: {
            as_3_function* f = abc->getMethod(t.index);
            const bool getter = t.kind() == Trait::kGetter;
            const int32_t index = methodTarget != nullptr ? methodTarget->findMethodIndex(nameId) : -1;
            ASValue scratch;
            // Getter and setter are two halves of one value. In the method table it is changed in
            // place; otherwise the slot's value is read into scratch, changed and written back, so
            // that the half set earlier is not lost.
            ASValue* pair = &scratch;
            if (index >= 0 && index < methodTarget->methods.size()) {
                pair = &methodTarget->methods[index];
            } else if (traits == nullptr || !object->getSlot(traits->findSlot(nameId), scratch)) {
                continue;
            }
            if (getter) {
                pair->setGetter(f);
            } else {
                pair->setSetter(f);
            }
            if (pair == &scratch) {
                object->setSlot(traits->findSlot(nameId), scratch);
            }
            continue;
        }
        case Trait::kClass: {
            const String packageName = abc->getNamespaceName(t.name());
            const int32_t multiname = t.name();
            const String& local = multiname > 0 && multiname < abc->mMultinames.size()
                                      ? abc->getString(abc->mMultinames[multiname].name())
                                      : abc->getString(-1);
            ASClass* asClass = abc->mRegistry->lookupClass(packageName, local, false);
            value.setObject(asClass);
            // On a script scope the class is also stored under the trait's slot id, in addition to
            // the member set by name below.
            if (object->is(ASObject::kScriptScopeId)) {
                object->setSlot(t.id, value);
            }
            break;
        }
        default:
            break;
        }
        // Slots, constants, classes and methods without a table entry end here; accessors and
        // methods in the table have already left through continue.
        object->setMemberAt(nameId, name, value);
    }
}

}  // namespace swfcore
