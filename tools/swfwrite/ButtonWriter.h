#pragma once

#include <cstdint>
#include <vector>

namespace swfwrite {

// One BUTTONRECORD: the states it shows in, the hit-area flag, its place
// matrix (translation in twips) and, for DefineButton2, its colour
// transform, filter list and blend mode.
struct ButtonRecordDescription {
    bool up = false;
    bool over = false;
    bool down = false;
    bool hitTest = false;
    uint16_t characterId = 0;
    uint16_t depth = 1;
    double a = 1.0, b = 0.0, c = 0.0, d = 1.0;
    int32_t tx = 0, ty = 0;
    std::vector<int32_t> colorMul;
    std::vector<int32_t> colorAdd;
    // FILTERLIST bytes; empty leaves the flag clear.
    std::vector<uint8_t> filterList;
    // -1: none.
    int32_t blendMode = -1;
};

// One BUTTONCONDACTION: its 16-bit conditions (the key code in bits 9 to
// 15) and its assembled actions (End included).
struct ButtonActionDescription {
    uint16_t conditions = 0;
    std::vector<uint8_t> actions;
};

struct ButtonDescription {
    bool menu = false;
    std::vector<ButtonRecordDescription> records;
    // DefineButton: the one action list (End included); DefineButton2: the
    // condition actions in order.
    std::vector<uint8_t> actions;
    std::vector<ButtonActionDescription> condActions;
    // Corrupt movies for the reader's tests: a forced ActionOffset and
    // forced CondActionSize values (by index; -1 keeps the true one).
    int32_t actionOffset = -1;
    std::vector<int32_t> condActionSizes;
};

// One SOUNDINFO of DefineButtonSound; id 0 is no sound.
struct ButtonSoundDescription {
    uint16_t soundId = 0;
    bool stop = false;
    bool noMultiple = false;
    // -1: no loop count.
    int32_t loopCount = -1;
};

// The bodies of DefineButton (7) or DefineButton2 (34) and of
// DefineButtonSound (17: the four transitions roll out, roll over, press,
// release).
std::vector<uint8_t> encode_button(uint16_t code, uint16_t id, const ButtonDescription& button);
std::vector<uint8_t> encode_button_sound(uint16_t buttonId, const std::vector<ButtonSoundDescription>& sounds);

}  // namespace swfwrite
