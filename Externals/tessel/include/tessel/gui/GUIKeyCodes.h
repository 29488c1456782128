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

}  // namespace tessel::gui
