#pragma once

#include <algorithm>
#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/core/Hash.h"
#include "swfcore/core/HashFunctions.h"
#include "swfcore/core/String.h"
#include "swfcore/core/StrongRef.h"

namespace swfcore {

class Character;
class DisplayObjectContainer;
struct ColorTransform;
struct Matrix;

// The children of one container in ascending depth order, held strongly.
// Equal depths arise only from an insertion without replacement at an
// occupied depth and from changeDepth (the moved child goes first); swap
// exchanges entries and leaves the depths to its caller. A child's depth
// and parent are set exactly while it is on a list.
class DisplayList {
public:
    // Script-made children start here; the highest depth of the timeline
    // lies below it.
    static constexpr int32_t kFirstScriptDepth = 16384;

    explicit DisplayList(DisplayObjectContainer* owner) : mOwner(owner) {}
    DisplayList(const DisplayList&) = delete;
    DisplayList& operator=(const DisplayList&) = delete;

    int32_t size() const { return mChildren.size(); }
    // Whether a child with a clip depth (a clip layer) is on the list.
    bool hasClipLayers() const { return mClipLayers > 0; }
    Character* at(int32_t index) const;

    // The first index whose depth is not below `depth` (the size when every
    // depth is below it).
    int32_t getIndexOfDepth(int32_t depth) const;
    Character* getCharacterAtDepth(int32_t depth) const;
    int32_t indexOf(const Character* character) const;
    // One above the highest depth of any child, at least 16384. After a
    // reordering the array may be out of depth order and every child is
    // looked at; otherwise the last one has the highest depth.
    int32_t getNextHighestDepth() const;

    // The character's parent is already set by its creator. Null records
    // point at the shared identities. With `replace` an occupant of exactly
    // that depth is removed first; without it the character goes before it.
    void addDisplayObject(Character* character, int32_t depth, bool replace, const ColorTransform* colorTransform,
                          const Matrix* matrix, float ratio, int32_t clipDepth);
    // Non-null records are repointed and the ratio stored; the clip depth
    // stays.
    void moveDisplayObject(int32_t depth, const ColorTransform* colorTransform, const Matrix* matrix, float ratio);
    // The new character takes the occupant's records where null ones are
    // given.
    void replaceDisplayObject(Character* character, int32_t depth, const ColorTransform* colorTransform,
                              const Matrix* matrix, float ratio, int32_t clipDepth);
    // An `id` of -1 removes the first child at the depth.
    void removeDisplayObject(int32_t depth, int32_t id);
    void removeCharacterAt(int32_t index);
    void removeCharacter(Character* character);
    void clear();
    void swap(Character* a, Character* b);
    void swapAt(int32_t a, int32_t b);
    // Takes the child out of the array and puts it back at `index` (clamped
    // to the array); the entries between shift by one place and no depth
    // changes, so the array order decides the drawing order from then on.
    void moveToIndex(Character* character, int32_t index);
    // Reorders the array in place with `before` (an unstable sort).
    template <class Before>
    void sortChildren(Before before)
    {
        mDepthOrdered = false;
        std::sort(mChildren.begin(), mChildren.end(),
                  [&before](const StrongRef<Character>& a, const StrongRef<Character>& b) {
                      return before(a.get(), b.get());
                  });
    }
    void changeDepth(Character* character, int32_t depth);
    // The first child in depth order with that name (case counts).
    Character* findByName(const String& name) const;
    // Through the name index: the lowest depth wins.
    Character* getByName(const String& name);
    // A child was renamed: the index is rebuilt on the next lookup.
    void invalidateNameIndex() { mNameIndexSize = -1; }
    void removeTimelineCharacters();
    void removeTimelineCharactersExcept(const Array<uint16_t>& depths);

    // Both walk a snapshot in depth order, so children added or removed
    // meanwhile do not disturb them.
    void constructChildren();
    // True when any child still wants advances.
    bool advanceChildren(float deltaSeconds);

    // Draws the children in depth order, opening and closing clip layers
    // and masks through the process's render handler (skipped without one).
    // The flags say whether the container's own caches were recomputed.
    void display(bool markMatrixDirty, bool markColorDirty);

    void dump(const char* indent) const;
    // The children as strong references, for marking.
    const Array<StrongRef<Character>>& children() const { return mChildren; }

private:
    void insertAt(int32_t index, Character* character);

    DisplayObjectContainer* mOwner;
    Array<StrongRef<Character>> mChildren;
    Hash<String, Character*, StringHashCaseSensitive, StringEqualBytes> mNameIndex;
    int32_t mNameIndexSize = -1;
    // False once swaps or moves may have put a depth after a higher one;
    // true again when the list empties.
    bool mDepthOrdered = true;
    // Entries whose clip depth is above 0.
    int32_t mClipLayers = 0;
    // Children whose removal is under way: their unload handlers may reach
    // them again (a goto whose undo removes the same depth), and a second
    // removal of a leaving child is not started.
    Array<Character*> mLeaving;
};

}  // namespace swfcore
