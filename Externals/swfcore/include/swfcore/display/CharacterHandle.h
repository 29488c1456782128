#pragma once

#include <cstdint>

#include "swfcore/core/String.h"
#include "swfcore/core/WeakRef.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/NativeListenerFunction.h"

namespace swfcore {

class Character;
class Player;
class RenderFX;

// The game's handle to a display object: the host that shows it, the object
// held weakly, and its target path. When the object died (a timeline loop
// may remake it), the handle finds the object now at that path below the
// Player's root. A handle does not outlive the Player of its object.
class CharacterHandle {
public:
    CharacterHandle() = default;
    explicit CharacterHandle(Character* character);

    // The object, or the one now at the path; null when neither exists. A
    // found object becomes the handle's object.
    Character* getCharacter();
    bool isValid() { return getCharacter() != nullptr; }
    const String& getPath() const { return mPath; }
    RenderFX* getHost() const { return mHost; }

    // The object's script method called with the arguments (element 0
    // first); undefined when the handle finds no object.
    ASValue invokeMethod(const char* name, const ASValue* arguments, int32_t count);
    // A game callback as an AS3 listener of the object; false when the
    // handle finds no object.
    bool addEventListener(const char* type, NativeEventCallback callback, uintptr_t userData, bool useCapture,
                          int32_t priority);
    // Removes the listener with that callback, whatever its user data.
    void removeEventListener(const char* type, NativeEventCallback callback, bool useCapture);

    // The object at a target path ("/" the root, "/menu/item" a child by
    // instance name), from the Player's root; null when a step is missing.
    static Character* findByPath(Player* player, const String& path);

private:
    RenderFX* mHost = nullptr;
    Player* mPlayer = nullptr;
    WeakRef<Character> mCharacter;
    String mPath;
};

}  // namespace swfcore
