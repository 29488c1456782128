#pragma once

#include <cstdint>

#include "swfcore/core/String.h"
#include "swfcore/core/WeakRef.h"
#include "swfcore/display/TransformExtra.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "swfcore/swf/Matrix.h"

namespace swfcore {

class Character;
class RenderFX;
class SpriteInstance;
struct Rect;

// The game's handle to a display object: the host that shows it and the
// object held weakly. A handle never keeps its object alive; once the object
// is destroyed the handle reads as empty and every operation on it is a
// silent no-op with a neutral answer (undefined, 0, -1, false, identity,
// the zero rectangle). Handles are copied freely; copies share the weak
// proxy. They never look an object up again by its path: a timeline that
// remakes a clip makes a new object, which needs a new handle.
class CharacterHandle {
public:
    CharacterHandle() = default;
    explicit CharacterHandle(Character* character);
    // The value's object when it is a display object, else empty.
    explicit CharacterHandle(const ASValue& value);
    CharacterHandle(const CharacterHandle& other) = default;
    ~CharacterHandle() = default;
    // The other handle resolves first: a dead object is not copied.
    CharacterHandle& operator=(CharacterHandle other);

    void setCharacter(Character* character);
    // The object while it exists, placed on a display list or not.
    Character* getCharacter();
    bool isValid() { return getCharacter() != nullptr; }
    RenderFX* getRenderFX() const { return mRenderFX; }

    bool operator==(Character* character) { return getCharacter() == character; }
    bool operator==(CharacterHandle& other) { return getCharacter() == other.getCharacter(); }
    bool operator!=(Character* character) { return getCharacter() != character; }

    // An object value (a null object value when empty).
    ASValue toValue();
    // The instance name; a shared empty string when empty.
    const String& getName();
    CharacterHandle getParent();

    // Members by name, through the object's name ids.
    void getMember(ASValue& result, const String& name);
    void setMember(const String& name, const ASValue& value);
    // The script method called with the arguments (element 0 first); result
    // is undefined when the handle is empty.
    void invokeMethod(ASValue& result, const char* name, const ASValue* arguments, int32_t count);
    void setDisplayCallback(DisplayCallback callback, void* userData);
    // A game callback as an AS3 listener of the object (never weakly held).
    void addEventListener(const char* type, NativeEventCallback callback, uintptr_t userData, bool useCapture,
                          int32_t priority);
    // Removes the listener with that callback.
    void removeEventListener(const char* type, NativeEventCallback callback, bool useCapture);

    // Timelines: only movie clips answer; anything else does nothing.
    void play();
    void stop();
    // False, with the play state untouched, when no frame has the label.
    bool gotoAndPlay(const char* label);
    bool gotoAndStop(const char* label);
    void gotoAndPlay(int32_t frame);
    void gotoAndStop(int32_t frame);
    int32_t getFrameByLabel(const char* label);
    int32_t getCurrentFrame();
    bool isPlaying();

    bool isVisible();
    // Invalidates the parents' caches only when the flag changes.
    void setVisible(bool visible);
    // Whether the object and every movie clip above it are enabled.
    bool isEnabled();
    Matrix getMatrix();
    Matrix getWorldMatrix();
    void getPosition(float& x, float& y);
    void getWorldPosition(float& x, float& y);
    // Moves the object to (x, y) in its parent, keeping its scale and
    // rotation (a skew is lost).
    void setPosition(float x, float y);
    // In the parent's space.
    void getBounds(Rect& rect);
    // The same bounds on the stage: mapped through the parent's world matrix.
    void getWorldBounds(Rect& rect);

    // Text fields (class id 37); on any other object these do nothing.
    bool isEditText();
    void setText(const char* text);
    void setHtmlText(const char* text);
    void preloadGlyphs();

private:
    SpriteInstance* getSprite();

    RenderFX* mRenderFX = nullptr;
    WeakRef<Character> mCharacter;
};

// The stage point in the object's space: through the inverse of its world
// matrix (the host's input events carry it as their local position).
void global_to_local(Character* character, float& x, float& y);

}  // namespace swfcore
