/*
 * Connects the player to the game: it offers hooks that scripts reach through the natives, and it
 * keeps cursor state in a form scripts can read. The sound, text, language, key and data hooks
 * here only return a neutral value. updateCursor passes input to RenderFX and reports press
 * changes to the root movie, while getCursorState fills one reusable object per cursor. Both
 * script paths serve ActionScript 2 players only.
 */
#include "swfcore/host/FlashFX.h"

#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/String.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/host/GameNatives.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/Player.h"

namespace swfcore {

namespace flashfx {

constexpr const char* kExtensionPackage = "zkuic.extensions";

}  // namespace flashfx

FlashFX::FlashFX()
{
    setEventListener(this);
    setInputMode(INPUT_MODE_FLASH_BEHAVIOR);
    setCursorEnabled(0, true);
    // Cursor 0 alone is enabled from the start.
    for (int32_t i = 1; i < kCursorCount; ++i) {
        setCursorEnabled(i, false);
    }
    register_game_natives();
}

FlashFX::~FlashFX()
{
    releaseCursorObjects();
    // The base's teardown must not reach the listener half, gone by then.
    setEventListener(nullptr);
}

void FlashFX::releaseCursorObjects()
{
    mNameX = nullptr;
    mNameY = nullptr;
    mNameState = nullptr;
    // Assigning an empty array would keep the storage.
    mCursorObjects.reserve(0);
}

void FlashFX::unload()
{
    // The cached objects and names were made with the current player, so they go before the base
    // unloads. The next getCursorState call rebuilds them.
    releaseCursorObjects();
    RenderFX::unload();
}

void FlashFX::updateCursor(const CursorInput& input, int32_t cursor)
{
    if (!isInputEnabled() || cursor < 0 || cursor >= kCursorCount) {
        return;
    }
    // Comparing the state before and after the base update finds changes of the button. Pressing
    // cursor 1 calls the handler with (1, true); moving it while held calls nothing.
    const bool wasPressed = RenderFX::getCursorState(cursor).pressed;
    RenderFX::updateCursor(input, cursor);
    const bool pressed = RenderFX::getCursorState(cursor).pressed;
    Player* player = getPlayer();
    if (pressed == wasPressed || player == nullptr || player->isAS3()) {
        return;
    }
    // The handler may unload the movie; both outlive the call.
    const StrongRef<Player> keepPlayer(player);
    const StrongRef<RootMovie> keepRoot(getRoot());
    const ASValue arguments[2] = {ASValue(double(cursor)), ASValue(pressed)};
    ASValue ignored;
    getRootHandle().invokeMethod(ignored, "onReceiveCursorState", arguments, 2);
}

bool FlashFX::playSound(const SoundRequest&)
{
    return false;
}

bool FlashFX::stopSound(const SoundRequest&)
{
    return false;
}

const char* FlashFX::getString(const char*, const char*)
{
    // The getString native turns this null into an empty string for the script.
    return nullptr;
}

bool FlashFX::setLanguage(const char*)
{
    // False makes the setLanguage native stop before it notifies any sprite.
    return false;
}

int32_t FlashFX::getKeyState(const KeyStateRequest&)
{
    return 0;
}

ASObject* FlashFX::getCursorState(int32_t cursor)
{
    Player* player = getPlayer();
    RootMovie* root = getRoot();
    // Four objects exist, one per cursor; other indices name none.
    if (player == nullptr || root == nullptr || player->isAS3() || cursor < 0 || cursor >= kCursorCount) {
        return nullptr;
    }
    // The objects are built on the first request. If an allocation fails, the array is emptied, so
    // that a later call starts over instead of indexing a half-filled array.
    if (mCursorObjects.size() == 0) {
        for (int32_t i = 0; i < kCursorCount; ++i) {
            void* block = swf_new(sizeof(ASObject));
            if (block == nullptr) {
                mCursorObjects.reserve(0);
                return nullptr;
            }
            mCursorObjects.push_back(StrongRef<ASObject>(new (block) ASObject(player)));
        }
        mNameX = player->internString(String("x"));
        mNameY = player->internString(String("y"));
        mNameState = player->internString(String("state"));
    }
    const CursorState& state = RenderFX::getCursorState(cursor);
    float x = state.x;
    float y = state.y;
    // Converts the local copies in place, leaving the stored cursor state in screen coordinates.
    root->screenToStage(x, y);
    ASObject* object = mCursorObjects[cursor].get();
    object->setMemberByName(*mNameX, ASValue(double(x)));
    object->setMemberByName(*mNameY, ASValue(double(y)));
    object->setMemberByName(*mNameState, ASValue(state.pressed));
    // The same object comes back each time for a cursor, so a script that keeps it sees the values
    // change at the next query.
    return object;
}

bool FlashFX::getGameData(const char*, ASValue&)
{
    return false;
}

bool FlashFX::setGameData(const char*, ASValue&)
{
    return false;
}

void FlashFX::registerExtensions(ASObject* scriptClass)
{
    ASClass* asClass = scriptClass != nullptr ? as_class_cast(scriptClass) : nullptr;
    ASPackage* package = asClass != nullptr ? asClass->getPackage() : nullptr;
    if (package == nullptr || !(package->getName() == String(flashfx::kExtensionPackage))) {
        return;
    }
    bind_extension_natives(asClass);
}

}  // namespace swfcore
