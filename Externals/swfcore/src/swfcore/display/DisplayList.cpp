/*
 * Holds a container's children by strong reference, in depth order until a swap or an index move
 * rearranges them, and adds, moves, removes, advances and draws them. Depth lookups use a binary
 * search whose result also serves as the insertion point. Adding puts the child on the list before
 * its handlers run, and removing runs the handlers while the child is still listed, so code after
 * a handler must look positions up again. Insertion and removal also keep a count of clipping
 * children and a lazily built name index in step with the list. Construction and advancing walk a
 * snapshot, while drawing walks the live list.
 */
#include "swfcore/display/DisplayList.h"

#include <cstring>
#include <new>

#include "swfcore/core/Log.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/DisplayObjectContainer.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/script/ASEvent.h"
#include "swfcore/script/EventId.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/TraitsInfo.h"

namespace swfcore {

namespace {

// Walks of the children keep their references here; beyond this the
// snapshot moves to the heap.
constexpr int32_t kInlineChildren = 32;

// An owner without a player counts as not AS3. The answer decides which events and lifecycle calls
// a child gets when it is added or removed.
bool is_as3(DisplayObjectContainer* owner)
{
    Player* player = owner->getPlayer();
    return player != nullptr && player->isAS3();
}

// The owner's class may declare a property named after a child: it then
// holds the child while the child is on the list. Nothing happens for
// unnamed children or names the class does not declare.
void set_named_child_property(DisplayObjectContainer* owner, const String& name, const ASValue& value)
{
    if (name.length() == 0) {
        return;
    }
    TraitsInfo* traits = owner->getTraits();
    if (traits == nullptr) {
        return;
    }
    const int32_t nameId = owner->getNameId(name);
    // A slot below 1 means there is nothing to set, whether the name has no id or the class has no
    // such slot. Adding a child stores it in the slot, and removing it stores a default ASValue
    // there.
    const int32_t slot = nameId >= 0 ? traits->findSlot(nameId) : -1;
    if (slot >= 1) {
        owner->setSlot(slot, value);
    }
}

// A snapshot of the children, strongly held, that calls `visit` on each in
// depth order.
template <class Visit>
void walk_children(const Array<StrongRef<Character>>& children, Visit visit)
{
    // The visited code may change the real list. The copies keep a child that is removed halfway
    // alive until its turn, and children added during the walk are not visited.
    alignas(StrongRef<Character>) unsigned char storage[kInlineChildren * sizeof(StrongRef<Character>)];
    Array<StrongRef<Character>> snapshot(storage, kInlineChildren, Array<StrongRef<Character>>::kSpillToHeap);
    for (const StrongRef<Character>& child : children) {
        snapshot.push_back(child);
    }
    for (StrongRef<Character>& child : snapshot) {
        visit(child.get());
        // Dropped right after the visit, so a child that left the list meanwhile need not wait for
        // the end of the walk to be released.
        child = nullptr;
    }
}

// Moves `count` references from `from` to `to` (the ranges may overlap) as
// the bytes they are: a reference holds nothing but its pointer, so the
// counts move with them and none changes.
void shift_entries(StrongRef<Character>* to, StrongRef<Character>* from, int32_t count)
{
    // Moving references as raw bytes works just as long as a reference is a single pointer. If
    // StrongRef gains another field, this stops the build.
    static_assert(sizeof(StrongRef<Character>) == sizeof(Character*));
    if (count > 0) {
        std::memmove(static_cast<void*>(to), static_cast<const void*>(from), size_t(count) * sizeof(*to));
    }
}

}  // namespace

// Returns null when the index is out of range. Callers rely on this, because getIndexOfDepth
// returns the list size when no child lies at or above the depth.
Character* DisplayList::at(int32_t index) const
{
    return index >= 0 && index < mChildren.size() ? mChildren[index].get() : nullptr;
}

// Binary search for the first child whose depth is not below the given one, which requires
// ascending depths. With depths 1, 3, 3, 7, asking for 3 gives index 1, asking for 5 gives 3, and
// asking for 9 gives 4, one past the end.
int32_t DisplayList::getIndexOfDepth(int32_t depth) const
{
    int32_t low = 0;
    int32_t high = mChildren.size();
    while (low < high) {
        const int32_t mid = (low + high) / 2;
        if (mChildren[mid]->getDepth() < depth) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

Character* DisplayList::getCharacterAtDepth(int32_t depth) const
{
    const int32_t index = getIndexOfDepth(depth);
    Character* child = at(index);
    return child != nullptr && child->getDepth() == depth ? child : nullptr;
}

int32_t DisplayList::indexOf(const Character* character) const
{
    for (int32_t i = 0; i < mChildren.size(); ++i) {
        if (mChildren[i].get() == character) {
            return i;
        }
    }
    return -1;
}

// The result is at least kFirstScriptDepth, even if the children all sit lower. While the list is
// depth ordered the last child has the highest depth; after a swap or an index move the whole list
// has to be scanned.
int32_t DisplayList::getNextHighestDepth() const
{
    if (mChildren.size() == 0) {
        return kFirstScriptDepth;
    }
    int32_t highest = kFirstScriptDepth - 1;
    if (mDepthOrdered) {
        const int32_t last = mChildren[mChildren.size() - 1]->getDepth();
        return (last > highest ? last : highest) + 1;
    }
    for (const StrongRef<Character>& child : mChildren) {
        if (child->getDepth() > highest) {
            highest = child->getDepth();
        }
    }
    return highest + 1;
}

// Expects the character's name and clip depth to be set already, since the name index and the clip
// layer count are updated from them. An mNameIndexSize equal to the number of children means the
// index is current, and -1 means it must be rebuilt.
void DisplayList::insertAt(int32_t index, Character* character)
{
    // A built name index takes a new name at once; a name it already holds
    // may now belong to an earlier child, so it is rebuilt on the next lookup.
    if (mNameIndexSize >= 0 && mNameIndexSize == mChildren.size()) {
        const String& name = character->getName();
        if (name.length() == 0) {
            // An unnamed child needs no entry, but the size still has to grow with the list or the
            // index would count as stale.
            mNameIndexSize = mChildren.size() + 1;
        } else if (mNameIndex.find(name) < 0) {
            mNameIndex.add(name, character);
            mNameIndexSize = mChildren.size() + 1;
        } else {
            mNameIndexSize = -1;
        }
    } else {
        mNameIndexSize = -1;
    }
    // mClipLayers counts the entries with a clip depth above 0, so the code that takes an entry
    // out has to subtract it again.
    if (character->getClipDepth() > 0) {
        ++mClipLayers;
    }
    // The list grows first, so size() already includes the new slot. Inserting at 1 into four
    // children makes the size 5 and moves 5 - 1 - 1 = 3 entries up by one. The slot overwritten at
    // the end is an empty reference, so no count is lost.
    mChildren.push_back(StrongRef<Character>());
    shift_entries(mChildren.begin() + index + 1, mChildren.begin() + index, mChildren.size() - 1 - index);
    // The slot now holds a stale copy of its old pointer; its count moved on.
    new (&mChildren[index]) StrongRef<Character>(character);
}

// Places a character at a depth. Its depth, transforms, ratio and clip depth are set before
// insertion, because insertAt reads the clip depth and the handlers run afterwards should find the
// child complete. A child that shares its depth with others goes in front of them, as the search
// returns the first match.
void DisplayList::addDisplayObject(Character* character, int32_t depth, bool replace,
                                   const ColorTransform* colorTransform, const Matrix* matrix, float ratio,
                                   int32_t clipDepth)
{
    if (character == nullptr) {
        return;
    }
    // Replacing may remove this very character, and the handlers can drop other references, so it
    // is held until the end.
    const StrongRef<Character> keep(character);
    if (Player* player = mOwner->getPlayer()) {
        player->getDebugger().onCharacterAdded(character);
    }
    int32_t index = getIndexOfDepth(depth);
    if (replace && at(index) != nullptr && at(index)->getDepth() == depth) {
        removeCharacterAt(index);
        // The removal handlers may have changed the list, so the earlier index can no longer be
        // used.
        index = getIndexOfDepth(depth);
    }
    character->setDepth(uint16_t(depth));
    character->setColorTransformPointer(colorTransform);
    character->setMatrixPointer(matrix);
    character->setRatio(ratio);
    // A character already on this list (added twice) changes its entry's
    // kind with its clip depth.
    if ((character->getClipDepth() > 0) != (clipDepth > 0) && indexOf(character) >= 0) {
        // Must happen before setClipDepth, while the old value can still be compared. If the
        // character is already listed with clip depth 0 and is now given 5, its old entry counts
        // from here on, and insertAt then counts the new entry as well.
        mClipLayers += clipDepth > 0 ? 1 : -1;
    }
    character->setClipDepth(uint16_t(clipDepth));
    insertAt(index, character);
    mOwner->invalidateBitmapCache();

    if (is_as3(mOwner)) {
        set_named_child_property(mOwner, character->getName(), ASValue(static_cast<ASObject*>(character)));
        // The event is sent while the child is listed but before its stage state is updated.
        // Removal keeps the same order, with the event first and setOnStage(false) after it.
        const StrongRef<ASEvent> added = Character::fetchEvent(mOwner->getPlayer(), "added", true);
        character->dispatchEvent(added.get());
        character->setOnStage(mOwner->isOnStage());
        return;
    }
    character->executeFrameTags(0, false);
}

// Changes the child at a depth in place. A null colour transform or matrix leaves the child's
// current one as it is, but the ratio is set each time. An empty list or an unoccupied depth is
// logged and otherwise ignored.
void DisplayList::moveDisplayObject(int32_t depth, const ColorTransform* colorTransform, const Matrix* matrix,
                                    float ratio)
{
    if (mChildren.size() == 0) {
        log_error("error: moveDisplayObject() -- no objects on display list\n");
        return;
    }
    Character* child = getCharacterAtDepth(depth);
    if (child == nullptr) {
        log_error("error: moveDisplayObject() -- no object at depth %d\n", depth);
        return;
    }
    // A child can refuse moves from the timeline, and then its ratio stays untouched too.
    if (!child->acceptsTimelineMove()) {
        return;
    }
    if (colorTransform != nullptr) {
        child->setColorTransformPointer(colorTransform);
    }
    if (matrix != nullptr) {
        child->setMatrixPointer(matrix);
    }
    child->setRatio(ratio);
}

// Puts a character in the occupant's place, where a null matrix or colour transform means taking
// over the occupant's. With no occupant this is a plain add. With a null character the add returns
// at once and the occupant stays.
void DisplayList::replaceDisplayObject(Character* character, int32_t depth, const ColorTransform* colorTransform,
                                       const Matrix* matrix, float ratio, int32_t clipDepth)
{
    Character* occupant = getCharacterAtDepth(depth);
    if (occupant == nullptr || character == nullptr) {
        addDisplayObject(character, depth, true, colorTransform, matrix, ratio, clipDepth);
        return;
    }
    // The occupant's own copies go with it, so they are kept as values;
    // records of the movie outlive it and are kept as pointers.
    TransformExtra* extra = occupant->findTransformExtra();
    const Matrix& oldMatrix = occupant->getMatrix();
    const ColorTransform& oldColor = occupant->getColorTransform();
    // Comparing addresses tells the two cases apart: if the returned reference points into the
    // occupant's TransformExtra, the value dies with the occupant and has to be copied.
    const bool matrixOwned = extra != nullptr && &oldMatrix == &extra->matrix;
    const bool colorOwned = extra != nullptr && &oldColor == &extra->colorTransform;
    // These have to be read before the add below, which removes the occupant and may destroy it.
    const Matrix matrixValue = oldMatrix;
    const ColorTransform colorValue = oldColor;
    const Matrix* matrixPointer = &oldMatrix;
    const ColorTransform* colorPointer = &oldColor;

    addDisplayObject(character, depth, true, colorTransform, matrix, ratio, clipDepth);
    if (matrix == nullptr) {
        if (matrixOwned) {
            character->setMatrix(matrixValue);
        } else {
            character->setMatrixPointer(matrixPointer);
        }
    }
    if (colorTransform == nullptr) {
        if (colorOwned) {
            character->setColorTransform(colorValue);
        } else {
            character->setColorTransformPointer(colorPointer);
        }
    }
}

// An id of -1 removes the first child at the depth. Otherwise the children sharing the depth are
// searched: with depths 2, 5, 5 and ids 7, 8, 9, asking for depth 5 and id 9 skips index 1 and
// removes index 2. An unoccupied depth is ignored silently, while an occupied one without the id
// is logged.
void DisplayList::removeDisplayObject(int32_t depth, int32_t id)
{
    int32_t index = getIndexOfDepth(depth);
    Character* first = at(index);
    if (first == nullptr || first->getDepth() != depth) {
        return;
    }
    if (id == -1 || first->getId() == id) {
        removeCharacterAt(index);
        return;
    }
    for (++index; index < mChildren.size() && mChildren[index]->getDepth() == depth; ++index) {
        if (mChildren[index]->getId() == id) {
            removeCharacterAt(index);
            return;
        }
    }
    log_error("removeDisplayObject: no character at depth %d with id %d\n", depth, id);
}

// Runs the child's leaving handlers while it is still on the list, then takes it off and detaches
// it from its parent. Handlers can change the list, so the index passed in is trusted no further
// than the first lookup.
void DisplayList::removeCharacterAt(int32_t index)
{
    Character* found = at(index);
    if (found == nullptr) {
        return;
    }
    // A handler may ask to remove the child that is already leaving. The nested call ends here, so
    // the events are not sent twice.
    for (const Character* leaving : mLeaving) {
        if (leaving == found) {
            return;
        }
    }
    // The list's own reference is dropped further down, but the child is still needed after that
    // for the debugger, the parent and the name index.
    const StrongRef<Character> child(found);
    mLeaving.push_back(found);
    if (is_as3(mOwner)) {
        const StrongRef<ASEvent> removed = Character::fetchEvent(mOwner->getPlayer(), "removed", true);
        child->dispatchEvent(removed.get());
        child->setOnStage(false);
    } else {
        // Dismantled from the leaves: the children unload before it.
        child->clearDisplayList();
    }
    child->onEvent(EventId(EventId::kKillFocus));
    child->onEvent(EventId(EventId::kUnload));
    child->setDepth(0);
    set_named_child_property(mOwner, child->getName(), ASValue());
    for (int32_t i = mLeaving.size() - 1; i >= 0; --i) {
        if (mLeaving[i] == found) {
            mLeaving.removeAt(i);
            break;
        }
    }

    // The handlers may have moved the child within the list.
    const int32_t now = at(index) == child.get() ? index : indexOf(child.get());
    // The result is negative if a handler has already taken the child off the list. The array and
    // the clip layer count are then left alone.
    if (now >= 0) {
        if (child->getClipDepth() > 0) {
            --mClipLayers;
        }
        // This releases the list's count before the entries are shifted. The shift overwrites the
        // slot as raw bytes and would otherwise lose the count without dropping it. Removing index
        // 1 of four moves 4 - 1 - 1 = 2 entries down, and the last slot is then cleared and cut
        // off.
        mChildren[now] = nullptr;
        shift_entries(mChildren.begin() + now, mChildren.begin() + now + 1, mChildren.size() - 1 - now);
        // The last slot holds a stale copy whose count moved down: forget it
        // without dropping.
        new (&mChildren[mChildren.size() - 1]) StrongRef<Character>();
        mChildren.resize(mChildren.size() - 1);
    }
    // An empty list is in order again whatever was swapped before, so the quick path in
    // getNextHighestDepth can be used once more.
    if (mChildren.size() == 0) {
        mDepthOrdered = true;
    }
    // The tool's log names the parent the object leaves.
    if (Player* player = mOwner->getPlayer()) {
        player->getDebugger().onCharacterRemoved(child.get());
    }
    child->setParent(nullptr);
    // An unnamed child, or one another child shadows, leaves the name index
    // as it is; otherwise it is rebuilt on the next lookup.
    if (mNameIndexSize >= 0) {
        const String& name = child->getName();
        const int32_t entry = name.length() > 0 ? mNameIndex.find(name) : -1;
        if (entry >= 0 && mNameIndex.entryAt(entry).value == child.get()) {
            mNameIndexSize = -1;
        } else if (now >= 0 && mNameIndexSize == mChildren.size() + 1) {
            // The list is already one shorter here. An index built for 4 children matches 3 + 1
            // and simply follows down to 3.
            mNameIndexSize = mChildren.size();
        } else {
            mNameIndexSize = -1;
        }
    }
    mOwner->invalidateBitmapCache();
}

void DisplayList::removeCharacter(Character* character)
{
    const int32_t index = indexOf(character);
    if (index >= 0) {
        removeCharacterAt(index);
    }
}

void DisplayList::clear()
{
    while (mChildren.size() > 0) {
        removeCharacterAt(0);
    }
}

// Positions are exchanged but the depths stay with the characters, so the list may no longer be
// sorted by depth. If either character is not on the list, nothing happens.
void DisplayList::swap(Character* a, Character* b)
{
    if (a == b) {
        return;
    }
    const int32_t ia = indexOf(a);
    const int32_t ib = indexOf(b);
    if (ia < 0 || ib < 0) {
        return;
    }
    const StrongRef<Character> held = mChildren[ia];
    mChildren[ia] = mChildren[ib];
    mChildren[ib] = held;
    mDepthOrdered = false;
}

void DisplayList::swapAt(int32_t a, int32_t b)
{
    if (a == b || a < 0 || b < 0 || a >= mChildren.size() || b >= mChildren.size()) {
        return;
    }
    const StrongRef<Character> held = mChildren[a];
    mChildren[a] = mChildren[b];
    mChildren[b] = held;
    mDepthOrdered = false;
}

// Moves a child to a position and closes the gap it leaves; an index outside the list is clamped
// to the nearest end. With A, B, C, D, moving D from 3 to 1 shifts B and C up and gives A, D, B,
// C. Moving A from 0 to 2 shifts B and C down and gives B, C, A, D. Depths are not changed.
void DisplayList::moveToIndex(Character* character, int32_t index)
{
    const int32_t from = indexOf(character);
    if (from < 0) {
        return;
    }
    const int32_t last = mChildren.size() - 1;
    const int32_t to = index < 0 ? 0 : (index > last ? last : index);
    if (to == from) {
        return;
    }
    mDepthOrdered = false;
    // The references move as bytes, as in insertAt: no count changes.
    StrongRef<Character>* entries = mChildren.begin();
    alignas(StrongRef<Character>) unsigned char moved[sizeof(StrongRef<Character>)];
    std::memcpy(moved, static_cast<const void*>(entries + from), sizeof moved);
    if (to < from) {
        shift_entries(entries + to + 1, entries + to, from - to);
    } else {
        shift_entries(entries + from, entries + from + 1, to - from);
    }
    std::memcpy(static_cast<void*>(entries + to), moved, sizeof moved);
}

// Takes the child out and inserts it again at its new depth, without the events that a removal and
// an add would send. The direct removal leaves the list one shorter than the name index expects,
// so insertAt marks the index for a rebuild.
void DisplayList::changeDepth(Character* character, int32_t depth)
{
    const int32_t index = indexOf(character);
    if (index < 0) {
        return;
    }
    // removeAt drops the list's reference, which could be the last one, before insertAt takes a
    // new one.
    const StrongRef<Character> keep(character);
    mChildren.removeAt(index);
    if (character->getClipDepth() > 0) {
        // insertAt counts the child again, so without this a clipping child would be counted
        // twice.
        --mClipLayers;
    }
    character->setDepth(uint16_t(depth));
    insertAt(getIndexOfDepth(depth), character);
}

Character* DisplayList::findByName(const String& name) const
{
    for (const StrongRef<Character>& child : mChildren) {
        if (child->getName() == name) {
            return child.get();
        }
    }
    return nullptr;
}

// Builds the name index when first needed and reuses it while mNameIndexSize equals the number of
// children. The marker -1 matches no size and so forces a rebuild.
Character* DisplayList::getByName(const String& name)
{
    if (mNameIndexSize != mChildren.size()) {
        mNameIndex.clear();
        // Reserves half as much again as there are children, for example 30 for 20, which leaves
        // room for names that insertAt adds later.
        mNameIndex.setCapacity(mChildren.size() + mChildren.size() / 2);
        for (const StrongRef<Character>& child : mChildren) {
            const String& childName = child->getName();
            // The first child with a name keeps it, so the index gives the same answer as the
            // linear search in findByName.
            if (childName.length() > 0 && mNameIndex.find(childName) < 0) {
                mNameIndex.add(childName, child.get());
            }
        }
        mNameIndexSize = mChildren.size();
    }
    const int32_t index = mNameIndex.find(name);
    return index >= 0 ? mNameIndex.entryAt(index).value : nullptr;
}

void DisplayList::removeTimelineCharacters()
{
    for (int32_t i = mChildren.size() - 1; i >= 0; --i) {
        // Walking backwards keeps a removal from shifting entries not yet visited. The bound is
        // tested again because the removal handlers may have shortened the list further.
        if (i < mChildren.size() && mChildren[i]->isPlacedByTimeline()) {
            removeCharacterAt(i);
        }
    }
}

// Removes timeline children whose depth is not in the list. With timeline children at depths 1, 4
// and 6 and depths holding 4, those at 6 and 1 go. Children not placed by the timeline stay
// whatever their depth.
void DisplayList::removeTimelineCharactersExcept(const Array<uint16_t>& depths)
{
    for (int32_t i = mChildren.size() - 1; i >= 0; --i) {
        if (i >= mChildren.size() || !mChildren[i]->isPlacedByTimeline()) {
            continue;
        }
        bool kept = false;
        for (uint16_t depth : depths) {
            kept = kept || depth == mChildren[i]->getDepth();
        }
        if (!kept) {
            removeCharacterAt(i);
        }
    }
}

void DisplayList::constructChildren()
{
    walk_children(mChildren, [](Character* child) { child->construct(ASValue()); });
}

// Returns whether some child still wants advancing after this pass. needsAdvance is asked again
// after the call because advancing can change the answer.
bool DisplayList::advanceChildren(float deltaSeconds)
{
    bool wanted = false;
    walk_children(mChildren, [&wanted, deltaSeconds](Character* child) {
        if (child->needsAdvance()) {
            child->advance(deltaSeconds);
        }
        wanted = wanted || child->needsAdvance();
    });
    return wanted;
}

// Draws the children in list order. A child with a clip depth is drawn as a mask for the ones
// after it, up to that depth: a mask at depth 2 with clip depth 5 covers depths 3 to 5, and the
// next drawn child deeper than 5 switches it off. Without a render handler the mask and cache
// steps are skipped, but the children still get their display calls.
void DisplayList::display(bool markMatrixDirty, bool markColorDirty)
{
    RenderHandler* handler = get_render_handler();
    Player* player = mOwner->getPlayer();
    Character* clipLayer = nullptr;
    int32_t layerClipDepth = 0;
    for (int32_t i = 0; i < mChildren.size(); ++i) {
        Character* child = mChildren[i].get();
        // Done before the visibility test, so that a hidden child does not come back later with an
        // outdated transform.
        if (markMatrixDirty) {
            child->setWorldMatrixDirty();
        }
        if (markColorDirty) {
            child->setWorldColorTransformDirty();
        }
        const ColorTransform::Channel& alpha = child->getColorTransform().channels[3];
        // Alpha skips a child just when both parts are 0, since an added amount can make it
        // visible even with a multiplier of 0. A child that serves as a mask is not drawn on its
        // own; it is drawn through the child that uses it.
        if (!child->isVisible() || (alpha.mul == 0.0f && alpha.add == 0.0f) || child->isMask()) {
            continue;
        }
        if (clipLayer != nullptr && child->getDepth() > layerClipDepth) {
            if (handler != nullptr) {
                handler->disableMaskPending();
            }
            clipLayer = nullptr;
        }
        // Drawing the layer's mask may change the blend mode; the mode the
        // container draws with comes back once the mask is done.
        int32_t blendMode = 0;
        const bool restoreBlend = child->getClipDepth() != 0 && player != nullptr && player->getTopBlendMode(blendMode);
        if (child->getClipDepth() != 0 && handler != nullptr) {
            handler->beginMaskPending();
        }
        // Cached drawing needs the screen: inside a layer the object draws
        // itself.
        const bool canCache = handler != nullptr && handler->getLayerBitmap() == nullptr;
        Character* mask = child->getMask();
        // With both objects cached, the mask is applied while the cached bitmap is drawn. If
        // either is not cached, the mask is drawn between beginMaskPending and endMaskPending,
        // then the child, and the mask is switched off straight after.
        if (mask != nullptr && canCache && child->isCacheAsBitmap() && mask->isCacheAsBitmap()) {
            child->updateBitmapCache();
            mask->updateBitmapCache();
            child->getBitmapCache().draw(*child, true);
        } else if (mask != nullptr) {
            if (handler != nullptr) {
                handler->beginMaskPending();
            }
            mask->display();
            if (handler != nullptr) {
                handler->endMaskPending();
            }
            child->display();
            if (handler != nullptr) {
                handler->disableMaskPending();
            }
        } else if (canCache && child->isCacheAsBitmap()) {
            child->updateBitmapCache();
            child->getBitmapCache().draw(*child, false);
        } else {
            child->display();
        }
        if (child->getClipDepth() != 0) {
            if (handler != nullptr) {
                // Ends the drawing of the mask shape, so the children that follow are clipped by
                // it.
                handler->endMaskPending();
            }
            clipLayer = child;
            layerClipDepth = child->getClipDepth();
            if (restoreBlend && handler != nullptr) {
                handler->setBlendMode(blendMode);
            }
        }
    }
    // A layer that reaches past the last child is still open here and would otherwise clip
    // whatever is drawn next.
    if (clipLayer != nullptr && handler != nullptr) {
        handler->disableMaskPending();
    }
}

void DisplayList::dump(const char* indent) const
{
    log_message("%s*** displaylist ***\n", indent);
    for (const StrongRef<Character>& child : mChildren) {
        const String& name = child->getName();
        if (name.length() > 0) {
            log_message("%s%s\n", indent, name.c_str());
        } else {
            log_message("%s<noname>\n", indent);
        }
    }
}

}  // namespace swfcore
