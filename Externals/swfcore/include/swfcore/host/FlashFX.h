#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/script/RenderFX.h"

namespace swfcore {

class ASObject;
class ASValue;
class String;

// The listener half of FlashFX. RenderFX and its listener both declare
// onScriptInitialized with one signature, so one class deriving from both
// could only override the two together; this step gives the listener's its
// own name.
class FlashFXListener : public RenderFX::EventListener {
public:
    void onScriptInitialized(ASObject* scriptClass) final { onListenerScriptInitialized(scriptClass); }

protected:
    virtual void onListenerScriptInitialized(ASObject* scriptClass) = 0;
};

// The host object the game makes for each of its movies. Scripts reach the
// game through its hooks: ActionScript 2 movies through global natives
// ("playSound", "getString", "setLanguage", ...), ActionScript 3 movies
// through the static methods of their own classes in "zkuic.extensions",
// which bind to natives when each class initialises. Every hook answers
// harmlessly until the game's subclass overrides it. The object is its own
// listener; a game that installs another must pass onScriptInitialized on
// to this one, or the extension classes stay unbound.
class FlashFX : public RenderFX, public FlashFXListener {
public:
    struct SoundRequest {
        // Null when the script passed none.
        const char* name = nullptr;
        float volume = 1.0f;
        bool loop = false;
    };
    // The script's two integers; the third is always 0.
    struct KeyStateRequest {
        int32_t first = 0;
        int32_t second = 0;
        int32_t third = 0;
    };

    // Listens to itself, takes plain Flash input with cursor 0 alone, and
    // registers the global natives (process-wide; a second host registers
    // the same routines again).
    FlashFX();
    ~FlashFX() override;

    // Forgets the cursor-state objects and their names, then unloads.
    void unload() override;
    // An ActionScript 2 root sprite hears "onReceiveCursorState"(cursor,
    // pressed) whenever the update changes the cursor's button.
    void updateCursor(const CursorInput& input, int32_t cursor) override;
    // The host's notice, not the listener's (both have this name).
    using RenderFX::onScriptInitialized;

    // The game hooks.
    virtual bool playSound(const SoundRequest& request);
    virtual bool stopSound(const SoundRequest& request);
    // `scope` is null unless the script passed two arguments; a null text
    // reads as the empty string.
    virtual const char* getString(const char* scope, const char* key);
    // True: the language was accepted, and every sprite hears
    // "onChangeLanguage".
    virtual bool setLanguage(const char* language);
    virtual int32_t getKeyState(const KeyStateRequest& request);
    // The cursor-state object {x, y (stage), state (pressed)} of cursor 0
    // to 3: the same object every call, its members fresh. Null in an
    // ActionScript 3 movie, without a movie, and for any other index. It
    // hides RenderFX's getCursorState; name that one as
    // RenderFX::getCursorState.
    virtual ASObject* getCursorState(int32_t cursor);
    // An object passed as `value` is shared with the script, so the hook
    // may fill its members.
    virtual bool getGameData(const char* key, ASValue& value);
    virtual bool setGameData(const char* key, ASValue& value);

    // Binds the natives of a class of "zkuic.extensions" ("Device",
    // "Debug", "Sound", "Text", "System") to the static methods it
    // declares; any other class is left alone.
    void registerExtensions(ASObject* scriptClass);

protected:
    void onListenerScriptInitialized(ASObject* scriptClass) override { registerExtensions(scriptClass); }

private:
    void releaseCursorObjects();

    // Interned in the player when the cursor objects are first made.
    const String* mNameX = nullptr;
    const String* mNameY = nullptr;
    const String* mNameState = nullptr;
    Array<StrongRef<ASObject>> mCursorObjects;
};

}  // namespace swfcore
