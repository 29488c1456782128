#pragma once

namespace zkf::demo {

// Fills the whole window with one colour (red, green, blue in 0..1) and
// shows it; does nothing while there is no window.
void FillWindow(const float (&colour)[3]);

}  // namespace zkf::demo
