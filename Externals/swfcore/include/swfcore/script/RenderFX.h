#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/core/String.h"
#include "swfcore/core/StrongRef.h"
#include "zkf/event/EventReceiver.h"

namespace tessel::video {
class ITexture;
}

namespace swfcore {

class ASObject;
class Character;
class CharacterHandle;
class LibraryContext;
class Player;
class RootMovie;
struct PickRay;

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
// Registers the host's script natives ("forceFlashInputBehavior").
void register_render_fx_natives();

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

    // Input-mode bits.
    enum InputMode : int32_t {
        // A release always counts as over the press; a press over nothing is
        // taken; resting over nothing keeps the focus.
        INPUT_MODE_KEEP_PRESS_TARGET = 0x01,
        // Hit tests start at the root movie's top-level sprite.
        INPUT_MODE_HIT_ROOT_SPRITE = 0x02,
        // The focus moves on a press only (and, with 0x20, while dragging).
        INPUT_MODE_FOCUS_ON_PRESS = 0x08,
        // Plain Flash: no label animations, no focus or drag-step events,
        // "clicked" at once after the release.
        INPUT_MODE_FLASH_BEHAVIOR = 0x10,
        INPUT_MODE_FOCUS_ON_DRAG = 0x20,
        // While a "clicked" notice waits, updates only record the position.
        INPUT_MODE_WAIT_FOR_CLICKED = 0x40,
    };
    // Filters of findCharacters.
    enum FindFlags : int32_t {
        FIND_VISIBLE_ONLY = 0x01,
        FIND_ENABLED_ONLY = 0x02,
        FIND_NAMED_ONLY = 0x04,
        FIND_SPRITES_ONLY = 0x08,
        FIND_ALL = 0x10,
        FIND_EXACT_NAME = 0x40,
    };

    struct CursorState {
        float x = 0.0f;
        float y = 0.0f;
        bool pressed = false;
        StrongRef<Character> focus;
        // Under the cursor at the previous update.
        StrongRef<Character> over;
        // Waits for its release animation to stop before "clicked".
        StrongRef<Character> pendingClicked;
        // The focus while a press lasts, and the focus at the press.
        StrongRef<Character> pressTarget;
        StrongRef<Character> pressOrigin;
        // A disabled cursor keeps its position but raises nothing.
        bool enabled = true;
    };

    // What updateCursor is fed: screen pixels, the button or touch state
    // and the touch bound to the cursor (-1: none).
    struct CursorInput {
        float x = 0.0f;
        float y = 0.0f;
        bool pressed = false;
        int32_t touchId = -1;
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
    // A script loaded a movie into level 0: its root movie is the one this
    // host drives from now on, and the cursors let go of the old movie's
    // objects.
    void adoptRoot(RootMovie* root);
    const String& getMovieName() const { return mMovieName; }
    // A handle of the movie's root sprite (empty without a movie).
    CharacterHandle getRootHandle();

    // Null restores the default listener.
    void setEventListener(EventListener* listener) { mListener = listener != nullptr ? listener : &mDefaultListener; }
    EventListener* getEventListener() { return mListener; }
    // An FSCommand of a script, handed to the listener.
    virtual void notifyFSCommand(const char* command, const char* arguments);

    // `cursor` is clamped into 0 to 3 (an index outside names no cursor of
    // its own; the other cursor operations ignore it).
    CursorState& getCursorState(int32_t cursor);
    void setCursorEnabled(int32_t cursor, bool enabled);
    void setInputMode(int32_t mode) { mInputMode = mode; }
    int32_t getInputMode() const { return mInputMode; }
    void setInputEnabled(bool enabled) { mInputEnabled = enabled; }
    bool isInputEnabled() const { return mInputEnabled; }

    // Advances the movie, then raises the "clicked" notices whose
    // characters stopped animating.
    virtual void update(int32_t elapsedMs, int32_t advanceArg = 0);
    void render(int32_t renderContext = 0);
    // Hit-tests the cursor at its new state and raises what changed.
    virtual void updateCursor(const CursorInput& input, int32_t cursor);
    // The listener's look, then the script event of the movie's kind.
    void dispatchInputEvent(InputEvent& event);
    void setFocus(CharacterHandle newFocus, int32_t cursor, bool byPress);
    void releaseFocus(int32_t cursor);
    // The framework's mouse, key and touch events; never consumed.
    bool onFrameworkEvent(const zkf::CoreEvent& event);
    const CursorInput& getCursorInput(int32_t cursor) const;

    // A display object by target path, else by a breadth-first search of
    // dotted instance names; null for a null or empty path.
    Character* findCharacter(const char* path, Character* start = nullptr);
    CharacterHandle findCharacterHandle(const char* path, CharacterHandle start);
    // Empties `out`, collects in pre-order and returns the count.
    int32_t findCharacters(Array<CharacterHandle>& out, CharacterHandle start, const char* name, int32_t flags);
    // The size a replaced texture's bitmaps take.
    struct TextureSize {
        int32_t width = 0;
        int32_t height = 0;
    };
    // Hands `texture` to every bitmap exported as `name` in every movie the
    // player read; the bitmaps keep the size they had unless `size` is
    // given.
    void replaceTexture(const char* name, tessel::video::ITexture* texture, const TextureSize* size = nullptr);
    // Has every text field below `start` (the root sprite when empty) load
    // its glyphs.
    bool refreshTextFields(CharacterHandle start);

    // Forwarded to the root movie.
    void setViewport(int32_t x, int32_t y, int32_t width, int32_t height, int32_t scaleMode);

private:
    // The framework's events reach the host through it.
    class FrameworkReceiver : public zkf::EventReceiver {
    public:
        explicit FrameworkReceiver(RenderFX* owner) : mOwner(owner) {}
        bool OnEvent(const zkf::CoreEvent& event) override { return mOwner->onFrameworkEvent(event); }

    private:
        RenderFX* mOwner;
    };

    void registerFrameworkReceiver();
    void unregisterFrameworkReceiver();
    void dispatchKeyEvent(const zkf::CoreEvent& event);
    Character* hitTest(float stageX, float stageY);
    void makeEvent(InputEvent& event, int32_t type, Character* target, int32_t cursor, bool pressed, float sx,
                   float sy);
    // Built, asked, raised when accepted.
    void offerEvent(int32_t type, Character* target, int32_t cursor, bool pressed, float sx, float sy);
    void raiseEvent(int32_t type, Character* target, int32_t cursor, bool pressed, float sx, float sy);
    Character* searchByNames(const char* path, Character* start);
    void collect(Array<CharacterHandle>& out, Character* character, const char* name, int32_t flags);

    struct PathEntry {
        Character* character;
        const char* remaining;
    };
    Array<PathEntry> mPathQueue;
    Array<PathEntry> mPathNext;
    StrongRef<Player> mPlayer;
    StrongRef<RootMovie> mRoot;
    String mMovieName;
    int32_t mSavedInputMode = 0;
    int32_t mInputMode = 0;
    CursorState mCursors[kCursorCount];
    CursorInput mInputs[kCursorCount];
    bool mInputEnabled = true;
    // Asked once: the desktop has no touch-screen gamepad.
    int8_t mTouchScreenGamepad = -1;
    EventListener mDefaultListener;
    EventListener* mListener = &mDefaultListener;
    FrameworkReceiver mFrameworkReceiver{this};
};

}  // namespace swfcore
