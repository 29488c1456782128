// The script natives of the game's host object: ActionScript 2 globals and
// the routines bound to the classes of "zkuic.extensions". Each finds its
// FlashFX through the player of the call; under another host (or none) it
// leaves the result undefined. None raises a script error: missing
// arguments take their defaults, wrong kinds give false or nothing.
#include "swfcore/host/GameNatives.h"

#include <cstring>

#include "swfcore/builtins/ASGraphics.h"
#include "swfcore/builtins/Canvas.h"
#include "swfcore/builtins/Geometry.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/String.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/host/FlashFX.h"
#include "swfcore/script/ASArray.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/Player.h"
#include "swfcore/text/EditTextCharacter.h"
#include "zkf/app/Platform.h"

namespace swfcore {

namespace gamenatives {

// The class id of the ActionScript 3 graphics object.
constexpr int32_t kGraphicsId = 49;

// The cast gives null when the player's host is of another class, and callers then return without
// touching the result.
FlashFX* host_of(const FunctionCall& call)
{
    Player* player = call.player();
    return player != nullptr ? dynamic_cast<FlashFX*>(player->getRenderFX()) : nullptr;
}

// An argument's text (its string conversion), null when the script passed
// fewer arguments, as the hooks expect. Valid while the object lives.
struct TextArg {
    TextArg(const FunctionCall& call, int32_t i)
    {
        // Null keeps a missing argument apart from an empty one: playSound() yields null,
        // playSound("") a pointer to empty text.
        if (i < call.nargs) {
            text = call.arg(i).toString(scratch).c_str();
        }
    }
    // `text` may point into `scratch`.
    TextArg(const TextArg&) = delete;
    TextArg& operator=(const TextArg&) = delete;
    String scratch;
    const char* text = nullptr;
};

Character* character_arg(const FunctionCall& call, int32_t i, int32_t classId)
{
    ASObject* object = i < call.nargs ? call.arg(i).toObject() : nullptr;
    // The class id is checked before the cast; a missing argument, a non-object and an object of
    // another class all give null.
    return object != nullptr && object->is(classId) ? static_cast<Character*>(object) : nullptr;
}

void play_sound(const FunctionCall& call)
{
    FlashFX* host = host_of(call);
    if (host == nullptr) {
        return;
    }
    const TextArg name(call, 0);
    // Arguments the script leaves out keep the values that SoundRequest starts with.
    FlashFX::SoundRequest request;
    request.name = name.text;
    if (call.nargs > 1) {
        request.volume = float(call.arg(1).toNumber());
    }
    if (call.nargs > 2) {
        request.loop = call.arg(2).toBool();
    }
    call.result->setBool(host->playSound(request));
}

void stop_sound(const FunctionCall& call)
{
    FlashFX* host = host_of(call);
    if (host == nullptr) {
        return;
    }
    const TextArg name(call, 0);
    FlashFX::SoundRequest request;
    request.name = name.text;
    call.result->setBool(host->stopSound(request));
}

void get_string(const FunctionCall& call)
{
    FlashFX* host = host_of(call);
    if (host == nullptr) {
        return;
    }
    const char* text = nullptr;
    // One argument is a key without a scope, two are scope and key: getString("menu", "title")
    // looks up "title" in "menu". Any other count calls the hook with two nulls.
    if (call.nargs == 1) {
        // The temporary lives until the end of this statement, so its text stays valid while the
        // hook runs.
        text = host->getString(nullptr, TextArg(call, 0).text);
    } else if (call.nargs == 2) {
        const TextArg scope(call, 0);
        const TextArg key(call, 1);
        text = host->getString(scope.text, key.text);
    } else {
        text = host->getString(nullptr, nullptr);
    }
    // Scripts get a string even when the host has no text.
    call.result->setString(text != nullptr ? text : "");
}

void set_language(const FunctionCall& call)
{
    FlashFX* host = host_of(call);
    if (host == nullptr) {
        return;
    }
    // The result starts as false, so each early return below reports failure. It turns true only
    // after the host has accepted the language and the sprites found have been called.
    call.result->setBool(false);
    if (call.nargs != 1) {
        return;
    }
    // A copy: the handlers run scripts that may move the argument's stack.
    const ASValue language(TextArg(call, 0).text);
    if (!host->setLanguage(language.toCString())) {
        return;
    }
    Array<CharacterHandle> sprites;
    // Handles are collected before any script runs, so the loop walks its own array while handlers
    // are free to change the display list.
    host->findCharacters(sprites, host->getRootHandle(), nullptr, RenderFX::FIND_SPRITES_ONLY);
    for (int32_t i = 0; i < sprites.size(); ++i) {
        ASValue ignored;
        sprites[i].invokeMethod(ignored, "onChangeLanguage", &language, 1);
    }
    call.result->setBool(true);
}

void preload_glyphs(const FunctionCall& call)
{
    FlashFX* host = host_of(call);
    if (host == nullptr) {
        return;
    }
    // Anything but exactly one character argument leaves this null, and the refresh then gets an
    // empty handle.
    Character* start = call.nargs == 1 ? character_arg(call, 0, Character::kCharacterId) : nullptr;
    host->refreshTextFields(CharacterHandle(start));
    // True says that a host was found and asked, not that every glyph is available.
    call.result->setBool(true);
}

void has_missing_glyphs(const FunctionCall& call)
{
    Character* field = character_arg(call, 0, EditTextCharacter::kEditTextId);
    // This needs no host: anything that is not an edit text field simply gives false.
    call.result->setBool(field != nullptr && static_cast<EditTextCharacter*>(field)->hasMissingGlyph());
}

void get_key_state(const FunctionCall& call)
{
    FlashFX* host = host_of(call);
    if (host == nullptr) {
        return;
    }
    FlashFX::KeyStateRequest request;
    // Missing codes become 0, so getKeyState(65) asks for the pair 65 and 0.
    request.first = call.nargs > 0 ? call.arg(0).toInt() : 0;
    request.second = call.nargs > 1 ? call.arg(1).toInt() : 0;
    call.result->setNumber(double(host->getKeyState(request)));
}

void get_cursor_state(const FunctionCall& call)
{
    FlashFX* host = host_of(call);
    if (host == nullptr) {
        return;
    }
    // Any argument count other than one selects cursor 0. An index out of range reaches the host,
    // which answers with null.
    const int32_t cursor = call.nargs == 1 ? call.arg(0).toInt() : 0;
    call.result->setObject(host->getCursorState(cursor));
}

// The value is a copy: an object in it is the script's own, so the hook
// can fill its members, while anything else the hook stores is dropped.
void game_data(const FunctionCall& call, bool store)
{
    FlashFX* host = host_of(call);
    if (host == nullptr) {
        return;
    }
    const TextArg key(call, 0);
    ASValue value;
    // Without a second argument the hook gets a default value, with no script object in it to
    // fill.
    if (call.nargs > 1) {
        value = call.arg(1);
    }
    // The script receives only the hook's success flag; data that was read travels through the
    // members of the object it passed in.
    call.result->setBool(store ? host->setGameData(key.text, value) : host->getGameData(key.text, value));
}

void get_game_data(const FunctionCall& call)
{
    game_data(call, false);
}

void set_game_data(const FunctionCall& call)
{
    game_data(call, true);
}

void get_viewport_bounds(const FunctionCall& call)
{
    FlashFX* host = host_of(call);
    RootMovie* root = host != nullptr ? host->getRoot() : nullptr;
    if (root == nullptr) {
        return;
    }
    // Stage coordinates are the default; only a single argument that converts to false keeps
    // screen coordinates.
    const bool toStage = call.nargs == 1 ? call.arg(0).toBool() : true;
    int32_t viewport[4];
    root->getViewport(viewport);
    float x0 = float(viewport[0]);
    float y0 = float(viewport[1]);
    // The viewport holds a position and a size, while the rectangle needs two corners: 100, 50,
    // 800, 600 gives a far corner of 900, 650.
    float x1 = float(viewport[0] + viewport[2]);
    float y1 = float(viewport[1] + viewport[3]);
    if (toStage) {
        root->screenToStage(x0, y0);
        root->screenToStage(x1, y1);
    }
    // Holds the new rectangle until the call's result refers to it.
    const StrongRef<ASObject> made = makeRectangle(call.player());
    if (!made) {
        return;
    }
    Rect& rect = static_cast<ASRectangle*>(made.get())->rect;
    rect.xMin = x0;
    rect.yMin = y0;
    rect.xMax = x1;
    rect.yMax = y1;
    call.result->setObject(made.get());
}

void set_window_size(const FunctionCall& call)
{
    // Works on the application window through the platform, so it needs no FlashFX host and does
    // nothing when no platform instance exists.
    if (zkf::Platform* platform = zkf::Platform::GetInstance()) {
        platform->SetClientSize(call.arg(0).toInt(), call.arg(1).toInt());
    }
}

void set_graphics_anti_aliasing(const FunctionCall& call)
{
    ASObject* graphics = call.nargs > 0 ? call.arg(0).toObject() : nullptr;
    // The id check has to come before the cast to ASGraphics below.
    if (graphics == nullptr || !graphics->is(kGraphicsId)) {
        return;
    }
    Canvas* canvas = static_cast<ASGraphics*>(graphics)->getCanvas();
    if (canvas != nullptr) {
        // Leaving out the second argument turns anti-aliasing off.
        canvas->setAntiAliasing(call.nargs > 1 && call.arg(1).toBool());
    }
}

void native_assert(const FunctionCall& call)
{
    // A call without arguments counts as a failed assertion, just like a value that converts to
    // false.
    if (call.nargs > 0 && call.arg(0).toBool()) {
        return;
    }
    log_error("NativeAssert failed\n");
    // A connected tool gets the chance to look at the failure: the player
    // stops at its next script hook until the tool resumes it.
    Player* player = call.player();
    if (player != nullptr && player->getDebugger().isConnected()) {
        player->getDebugger().setRunState(PlayerDebugger::RunState::Paused);
    }
}

void native_trace(const FunctionCall& call)
{
    // The arguments are joined into one line, so trace("hp", 5) gives "hp, 5". That line goes to
    // the log and, if the call has a player, to its debugger.
    String text;
    for (int32_t i = 0; i < call.nargs; ++i) {
        if (i > 0) {
            text.append(", ");
        }
        String scratch;
        text.append(call.arg(i).toString(scratch).c_str());
    }
    log_trace(text.c_str());
    if (Player* player = call.player()) {
        player->getDebugger().sendTrace(text.c_str());
    }
}

void set_glyph_transforms(const FunctionCall& call)
{
    // Both arguments are required: with any other count, or a first argument that is not an edit
    // text field, nothing changes.
    Character* field = call.nargs == 2 ? character_arg(call, 0, EditTextCharacter::kEditTextId) : nullptr;
    if (field == nullptr) {
        return;
    }
    ASObject* transforms = call.arg(1).toObject();
    // A second argument that is not an array clears the transforms set earlier, which is how a
    // script removes them.
    static_cast<EditTextCharacter*>(field)->glyphTransforms =
        transforms != nullptr && transforms->is(ASArray::kArrayId) ? transforms : nullptr;
}

void system_gc(const FunctionCall& call)
{
    FlashFX* host = host_of(call);
    // Only hands a request to the root movie; without a host or a root the call does nothing.
    if (RootMovie* root = host != nullptr ? host->getRoot() : nullptr) {
        root->requestCollection();
    }
}

struct NativeEntry {
    const char* name;
    NativeFunction native;
};

// Each row becomes a global function through register_native_function, so a new global native
// needs only its routine and a row here.
constexpr NativeEntry kGlobalNatives[] = {
    {"playSound", play_sound},         {"stopSound", stop_sound},
    {"getString", get_string},         {"setLanguage", set_language},
    {"preloadGlyphs", preload_glyphs}, {"hasMissingGlyphs", has_missing_glyphs},
    {"getKeyState", get_key_state},    {"getCursorState", get_cursor_state},
    {"getGameData", get_game_data},    {"setGameData", set_game_data},
};

// The methods of each class of "zkuic.extensions", by class name.
struct ExtensionMethod {
    const char* className;
    const char* method;
    NativeFunction native;
};

// Several routines also appear among the globals, so a change to play_sound or get_string affects
// scripts that use either route. A class takes one row per method, and the rows may stand in any
// order.
constexpr ExtensionMethod kExtensionMethods[] = {
    {"Device", "getViewportBounds", get_viewport_bounds},
    {"Device", "setWindowSize", set_window_size},
    {"Device", "setGraphicsAntiAliasing", set_graphics_anti_aliasing},
    {"Debug", "assert", native_assert},
    {"Debug", "trace", native_trace},
    {"Sound", "playSound", play_sound},
    {"Text", "getString", get_string},
    {"Text", "preloadGlyphs", preload_glyphs},
    {"Text", "hasMissingGlyphs", has_missing_glyphs},
    {"Text", "setGlyphTransforms", set_glyph_transforms},
    {"System", "gc", system_gc},
};

}  // namespace gamenatives

// The FlashFX constructor calls this, so the same names are registered again for each further
// host.
void register_game_natives()
{
    for (const gamenatives::NativeEntry& entry : gamenatives::kGlobalNatives) {
        register_native_function(entry.name, entry.native);
    }
}

// Gives the script class its native methods and returns how many were set. A class named "Text"
// matches four rows and yields 4 if each one binds, while a name not in the table yields 0. The
// package is not checked here; registerExtensions does that before calling.
int bind_extension_natives(ASClass* scriptClass)
{
    if (scriptClass == nullptr) {
        return 0;
    }
    const char* name = scriptClass->getName().c_str();
    int bound = 0;
    for (const gamenatives::ExtensionMethod& entry : gamenatives::kExtensionMethods) {
        // The name is compared first, so setNativeMethod is tried only for rows of this class, and
        // a row it rejects is left out of the count.
        if (std::strcmp(entry.className, name) == 0 &&
            ASClass::setNativeMethod(scriptClass, entry.method, entry.native, 0)) {
            ++bound;
        }
    }
    return bound;
}

}  // namespace swfcore
