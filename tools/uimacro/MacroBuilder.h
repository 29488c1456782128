#pragma once

#include <string>

namespace uimacro {

// Turns a script of interface gestures into the framework's text macro (the
// one "-startDataMacro FILE" plays; zkf/event/EventRecorder.h) for one
// window size. Script lines, '#' starting a comment line:
//
//   tap MOVIE CLIP              mouse down, then up on the next frame, at the
//                               centre of the clip's box in the layout index
//   drag X0 Y0 X1 Y1 [MOVES]    down at the first point, MOVES moves (10 when
//                               not given) one a frame, up at the second
//   wheel DELTA                 the wheel turned where the cursor last was
//   key NAME down|up|tap        a key pressed, released, or both
//   wait FRAMES                 frames with nothing
//
// Points are in the 1136 x 640 design space, which the game stretches over
// the whole window. Each gesture starts on the frame after the last one's
// end.
class MacroBuilder {
public:
    // `layoutFolder` holds the "<movie>.layout.json" files.
    MacroBuilder(std::string layoutFolder, int width, int height);

    // The macro text of a whole script; false with `error` ("line N: ...")
    // at the first line it cannot take.
    bool Build(const std::string& script, std::string& macro, std::string& error) const;

    // "WIDTHxHEIGHT", each 1 to 16383 (the events' 16-bit positions).
    static bool ParseSize(const std::string& text, int& width, int& height, std::string& error);

    // The normalised position the macro carries for a pixel: its centre, so
    // that the framework's reader (which multiplies by the size and drops
    // the fraction) lands on the pixel itself.
    static std::string PositionText(int pixel, int size);

    // The framework key code of a key name ("a", "f1", "lctrl", "space", or
    // the code itself), -1 for none.
    static int KeyCode(const std::string& name);

private:
    std::string mLayoutFolder;
    int mWidth;
    int mHeight;
};

// Builds the macro of the script file `scriptPath` and writes it to
// `outPath`; on any fault nothing is written and `error` says why.
bool WriteMacro(const std::string& layoutFolder, const std::string& size, const std::string& scriptPath,
                const std::string& outPath, std::string& error);

}  // namespace uimacro
