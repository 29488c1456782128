#pragma once

namespace tessel::gui {

// The framework's key codes that the GUI's elements answer to.
inline constexpr int kKeyUp = 36;
inline constexpr int kKeyRight = 37;
inline constexpr int kKeyDown = 38;
inline constexpr int kKeyLeft = 39;
inline constexpr int kKeyEscape = 52;
inline constexpr int kKeyEnter = 55;
inline constexpr int kKeySpace = 73;
inline constexpr int kKeyHome = 89;
inline constexpr int kKeyEnd = 90;
inline constexpr int kKeyPageUp = 91;
inline constexpr int kKeyPageDown = 92;
// The edit box's keys: letters run from 10 (A) to 35 (Z).
inline constexpr int kKeyA = 10;
inline constexpr int kKeyC = 12;
inline constexpr int kKeyV = 31;
inline constexpr int kKeyX = 33;
inline constexpr int kKeyF1 = 40;
inline constexpr int kKeyF12 = 51;
inline constexpr int kKeyTab = 53;
inline constexpr int kKeyBackspace = 54;
inline constexpr int kKeyDelete = 88;
inline constexpr int kKeyShiftLeft = 99;
inline constexpr int kKeyShiftRight = 100;

}  // namespace tessel::gui
