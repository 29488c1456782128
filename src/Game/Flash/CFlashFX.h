#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "swfcore/display/CharacterHandle.h"
#include "swfcore/host/FlashFX.h"

// One movie of the game: the player's host object plus what the game keeps
// beside it: the cursor records the UI manager fills every frame, a drawn
// flag, the frame catch-up flag of its updates and a cache of clip handles
// by path, so that the many per-frame lookups of the menus cost one map
// search instead of a walk of the display list.
class CFlashFX : public swfcore::FlashFX {
public:
    static constexpr int32_t kCursorCount = 4;

    // What the manager feeds a cursor: screen pixels, the button, and the
    // touch bound to it (-1, never changed by the game).
    struct CursorRecord {
        float x = 0.0f;
        float y = 0.0f;
        bool pressed = false;
        int32_t pointerId = -1;
    };

    CFlashFX();
    ~CFlashFX() override;
    CFlashFX(const CFlashFX&) = delete;
    CFlashFX& operator=(const CFlashFX&) = delete;

    // Loads the movie at the absolute path with the library's host.
    bool Load(const char* path);
    // Advances the movie by `ms` with the frame catch-up flag.
    void Update(int32_t ms);
    void Render();
    // Lets go of the movie and of every cached handle into it.
    void Unload();

    // The handle of the clip at the dotted path below the root ("_root" is
    // the root itself); invalid when the movie has no such clip. A found
    // handle is cached; a path that does not resolve is asked of the player
    // again at every call.
    swfcore::CharacterHandle Find(const char* path);
    // As above; false, with `out` invalid, when the clip is missing.
    bool Find(swfcore::CharacterHandle& out, const char* path);

    // Whether one of the movie's text fields or controls holds the
    // keyboard: false while input is off, else the root's "hasInputFocus"
    // (a function is called and its answer taken).
    bool HasInputFocus();
    // Forgets what the player tracks for the cursor (pressed, hovered and
    // the other characters), so that a press begun on this movie is lost.
    void ResetCursor(int32_t cursor);

    void SetVisible(bool visible) { m_visible = visible; }
    bool IsVisible() const { return m_visible; }
    // The player's input flag: off, the movie ignores cursors and keys.
    void SetInputActive(bool active) { setInputEnabled(active); }
    bool IsInputActive() const { return isInputEnabled(); }
    void SetInputEnabled(bool enabled) { SetInputActive(enabled); }
    // On: an update advances every whole frame the time allows; off: at
    // most one frame per update.
    void SetFrameCatchUp(bool catchUp) { m_frameCatchUp = catchUp; }
    bool GetFrameCatchUp() const { return m_frameCatchUp; }

    // Cursor records 0 to 3 (an index outside reads record 0).
    CursorRecord& GetCursorRecord(int32_t cursor);

    // How many times Find has asked the player to walk the display list.
    int32_t GetDisplayListWalks() const { return m_displayListWalks; }

    void unload() override;
    // The movies' game data has no effect here.
    bool setGameData(const char* key, swfcore::ASValue& value) override;
    // FSCommands go to the game data, which ignores them.
    void onFSCommand(const char* command, const char* arguments) override;

private:
    CursorRecord m_cursors[kCursorCount];
    bool m_visible = true;
    bool m_frameCatchUp = true;
    std::map<std::string, swfcore::CharacterHandle> m_clips;
    int32_t m_displayListWalks = 0;
};
