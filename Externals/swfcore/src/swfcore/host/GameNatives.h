#pragma once

namespace swfcore {

class ASClass;

// The global natives of ActionScript 2 movies over the FlashFX hooks
// ("playSound", "stopSound", "getString", "setLanguage", "preloadGlyphs",
// "hasMissingGlyphs", "getKeyState", "getCursorState", "getGameData",
// "setGameData"), registered in that order.
void register_game_natives();

// Binds the natives of one class of the extension package by its name; a
// method the class does not declare is skipped. Returns how many were
// bound.
int bind_extension_natives(ASClass* scriptClass);

}  // namespace swfcore
