#pragma once

#include <cstdint>

#include "swfcore/core/String.h"
#include "swfcore/core/StrongRef.h"

namespace swfcore {

class ASObject;
class Character;
class CharacterHandle;
class LibraryContext;
class Player;
class RootMovie;

// A cursor as input events carry it.
struct CursorState {
    float x = 0.0f;
    float y = 0.0f;
    // Button state.
    uint8_t state = 0;
};

// What the host hands its listener, and then raises in the movie.
struct InputEvent {
    enum Type : int32_t {
        kFocusIn = 0,
        kFocusOut = 1,
        kMouseDown = 3,
        // The button stays down and the cursor moved: for the game's listener
        // only, never a script event.
        kDragMove = 4,
        kMouseUp = 5,
        kReleaseOutside = 6,
        kClick = 7,
        kRollOver = 8,
        kRollOut = 9,
        kDragOver = 10,
        kDragOut = 11,
        kMouseMove = 12,
        kClicked = 13,
    };

    int32_t type = kMouseMove;
    Character* target = nullptr;
    // 0 to 3.
    int32_t cursor = 0;
    // The game's listener sets it to stop the event.
    bool handled = false;
    // In the target's space.
    CursorState local;
    CursorState stage;
};

// The host object that loads one movie into its own Player and drives it.
// The game derives from it. The core reaches it through the Player (FS
// commands, script initialisation notices); the game reaches the movie's
// objects through handles (getRootHandle).
//
// What is defined here is the part the handles and movie loading need: the
// frame update, drawing and the cursor logic are built on top of it.
class RenderFX {
public:
    static constexpr int32_t kCursorCount = 4;
    // The input mode of plain Flash behaviour.
    static constexpr int32_t kFlashInputBehavior = 16;

    // What the game implements to hear from the movie; each operation does
    // nothing by default.
    class EventListener {
    public:
        virtual ~EventListener() = default;
        // Sees every input event before the player raises it.
        virtual void onInputEvent(InputEvent& /*event*/) {}
        virtual void onFSCommand(const char* /*command*/, const char* /*arguments*/) {}
        // False suppresses an event about to be raised.
        virtual bool acceptInputEvent(const InputEvent& /*event*/) { return true; }
        // An AS3 class (the object given) has run its static initialiser.
        virtual void onScriptInitialized(ASObject* /*scriptClass*/) {}
    };

    struct CursorState {
        float x = 0.0f;
        float y = 0.0f;
        bool pressed = false;
        // A disabled cursor keeps its position but raises nothing.
        bool enabled = true;
    };

    RenderFX();
    virtual ~RenderFX();
    RenderFX(const RenderFX&) = delete;
    RenderFX& operator=(const RenderFX&) = delete;

    // Makes a Player (of `context`, else the process's), points it at this
    // object, sets its working directory to the path's folder and loads the
    // movie. False when the movie could not be made.
    virtual bool load(const char* path, LibraryContext* context = nullptr);
    virtual void unload();
    // Hands the object whose AS3 static initialiser ran to the listener.
    virtual void onScriptInitialized(ASObject* scriptClass);
    // On: saves the input mode (unless it already is plain Flash behaviour)
    // and switches to it. Off: restores a saved mode other than 0.
    virtual void forceFlashInputBehavior(bool on);

    Player* getPlayer() { return mPlayer.get(); }
    RootMovie* getRoot() { return mRoot.get(); }
    const String& getMovieName() const { return mMovieName; }
    // A handle of the movie's root sprite (empty without a movie).
    CharacterHandle getRootHandle();

    // Null restores the default listener.
    void setEventListener(EventListener* listener) { mListener = listener != nullptr ? listener : &mDefaultListener; }
    EventListener* getEventListener() { return mListener; }
    // An FSCommand of a script, handed to the listener.
    virtual void notifyFSCommand(const char* command, const char* arguments);

    // `cursor` is clamped into 0 to 3.
    CursorState& getCursorState(int32_t cursor);
    void setCursorEnabled(int32_t cursor, bool enabled) { getCursorState(cursor).enabled = enabled; }
    void setInputMode(int32_t mode) { mInputMode = mode; }
    int32_t getInputMode() const { return mInputMode; }

    // Forwarded to the root movie.
    void setViewport(int32_t x, int32_t y, int32_t width, int32_t height, int32_t scaleMode);

private:
    StrongRef<Player> mPlayer;
    StrongRef<RootMovie> mRoot;
    String mMovieName;
    int32_t mSavedInputMode = 0;
    int32_t mInputMode = 0;
    CursorState mCursors[kCursorCount];
    EventListener mDefaultListener;
    EventListener* mListener = &mDefaultListener;
};

}  // namespace swfcore
