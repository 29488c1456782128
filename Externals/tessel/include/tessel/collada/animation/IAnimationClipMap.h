#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"

namespace tessel::collada {

class CAnimationSet;

// Where a logical clip name of a package plays from: a library (animation)
// of the package's animation set and a clip of it; (-1, -1) is unset.
struct SAnimationClipEntry {
    s32 Library = -1;
    s32 Clip = -1;

    bool isSet() const { return Library >= 0 && Clip >= 0; }
    bool operator==(const SAnimationClipEntry& other) const = default;
};

// Translates the logical clip names (keys) of an animation package into
// entries of its animation set.
class IAnimationClipMap : public IReferenceCounted {
public:
    // Ways of `mergeFrom`.
    enum EMergeMode : s32 {
        EMM_TAKE = 0,     // the other map's overriding entries
        EMM_RESTORE = 1,  // this map's own entries back at those keys
        EMM_CLEAR = 2,    // those keys unset
    };

    // The key's index in the key table, or -1.
    virtual s32 findKey(const char* key) const = 0;
    // Unset outside the key table.
    virtual SAnimationClipEntry getEntry(s32 index) const = 0;
    // Null when the key is not in the key table.
    virtual const SAnimationClipEntry* getEntryByKey(const char* key) const = 0;
    virtual boost::intrusive_ptr<CAnimationSet> getAnimationSet() const = 0;
    // Over every key that `other` (a map of the same key table) or its
    // ancestors override; other modes change nothing.
    virtual void mergeFrom(const IAnimationClipMap& other, s32 mode) = 0;
    // The package's map of that name (its first map for null); nothing
    // without one.
    virtual void mergeFrom(const char* mapName, s32 mode) = 0;
};

}  // namespace tessel::collada
