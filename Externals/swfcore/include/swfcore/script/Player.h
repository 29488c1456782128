#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/core/RefCounted.h"
#include "swfcore/core/StringPool.h"

namespace swfcore {

class ASObject;
class String;

// The owner of a movie's script objects. So far it holds only what objects
// ask of it: its string pool, the heap list of collectable objects, the
// collection mark, the global object and the root display object.
class Player : public RefCounted {
public:
    Player() = default;
    ~Player() override;

    const String* internString(const String& text) { return mStrings.intern(text); }
    // Keeps one count on the object until the Player goes.
    void addHeapObject(ASObject* object);
    int32_t getHeapObjectCount() const { return mHeapObjects.size(); }
    int32_t getCollectionMark() const { return mCollectionMark; }
    void setCollectionMark(int32_t mark) { mCollectionMark = mark; }
    bool isAS3() const { return mAS3; }
    // Set when the movie's scripts are bytecode blocks.
    void setAS3(bool as3) { mAS3 = as3; }
    ASObject* getGlobal() const { return mGlobal; }
    void setGlobal(ASObject* global) { mGlobal = global; }
    // The root display object that paths starting with "/" resolve from.
    ASObject* getRootObject() const { return mRootObject; }
    void setRootObject(ASObject* root) { mRootObject = root; }

private:
    StringPool mStrings;
    Array<ASObject*> mHeapObjects;
    int32_t mCollectionMark = 1;
    bool mAS3 = false;
    ASObject* mGlobal = nullptr;
    ASObject* mRootObject = nullptr;
};

}  // namespace swfcore
