#pragma once

// The program tests of the game: the game program started on the sample
// data in a folder of the test's own, the gestures it plays written by the
// macro tool, and what it leaves read back (its output, the window pictures
// it captures, the profile and maps it saves).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "zktest/RgbFrame.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace zktest {

// The programs a game program test drives; the build gives their paths.
struct GameTools {
    // The game.
    std::string game;
    // The content tool: the sample data ("minimal"), the decoder of saves
    // ("dump") and their encoder ("save").
    std::string mkdata;
    // The movie writer, which writes the layout index of the UI movies from
    // their description, and the macro tool that reads it. Empty where a test
    // plays no gestures.
    std::string uiMovies;
    std::string moviesDescription;
    std::string uiMacro;
};

// A binary PPM image as the game writes it ("-capture FILE"): RGB rows, top
// row first.
struct Capture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::string pixels;

    bool Read(const std::string& bytes);
    const uint8_t* At(uint32_t x, uint32_t y) const
    {
        return reinterpret_cast<const uint8_t*>(pixels.data()) + (static_cast<size_t>(y) * width + x) * 3;
    }
};

// True when every channel of the pixel is within `tolerance` of `colour`.
bool Near(const uint8_t* pixel, const Rgb& colour, int tolerance);
// The pixels of the box within `tolerance` of `colour`.
int Matching(const Capture& capture, const Box& box, const Rgb& colour, int tolerance);
// The pixels of the box whose channels differ between the two captures by
// more than 3 * `tolerance` added up.
int Changed(const Capture& a, const Capture& b, const Box& box, int tolerance);
// The whole picture as a box.
Box Whole(const Capture& capture);

// One start of the game: `frames` frames after loading, each `frameMs`
// long (0 leaves the game its own clock), playing the macro `macro` of the
// data folder (written by GameProgram::WriteMacro) and capturing the window
// at the given frames of the framework into "<name>.ppm" of the test's
// folder. The game's output, standard error with it, is the run's outcome.
struct GameRun {
    explicit GameRun(int frameCount) : frames(frameCount) {}

    GameRun& FrameMs(int ms)
    {
        frameMs = ms;
        return *this;
    }
    GameRun& Macro(const std::string& name)
    {
        macro = name;
        return *this;
    }
    GameRun& CaptureAt(int frame, const std::string& name)
    {
        captures.emplace_back(frame, name);
        return *this;
    }
    // Further arguments, as the shell reads them.
    GameRun& Arguments(const std::string& text)
    {
        arguments = text;
        return *this;
    }
    // The home folder (XDG_DATA_HOME), below the test's folder.
    GameRun& Home(const std::string& name)
    {
        home = name;
        return *this;
    }
    GameRun& AudioDriver(const std::string& name)
    {
        audioDriver = name;
        return *this;
    }
    // A window of its own for a run that reads no picture (its macro written
    // for that size); by default the GameProgram's.
    GameRun& Window(uint32_t windowWidth, uint32_t windowHeight)
    {
        width = windowWidth;
        height = windowHeight;
        return *this;
    }

    int frames;
    int frameMs = 33;
    std::string macro;
    std::vector<std::pair<int, std::string>> captures;
    std::string arguments;
    std::string home = "home";
    std::string audioDriver = "dummy";
    uint32_t width = 0;
    uint32_t height = 0;
};

// A test's folder with its own copy of the sample data ("data") and the
// home folder the game saves in ("home"). The sample data and the layout
// index are made once a process and copied (the index shared) for each
// GameProgram, so that tests of one program do not make them again.
class GameProgram {
public:
    // A window of `width` x `height`; the design size is 1136 x 640, and
    // the macros' design-space points are scaled to the window.
    GameProgram(const GameTools& tools, const std::string& prefix, uint32_t width = 1136, uint32_t height = 640);

    // False when the folder or the sample data could not be made (see
    // LastError).
    bool IsReady() const { return mReady; }
    const TempFolder& Folder() const { return mFolder; }
    uint32_t Width() const { return mWidth; }
    uint32_t Height() const { return mHeight; }
    // "WIDTHxHEIGHT".
    std::string Size() const;

    // A box of the design-size window (1136 x 640) on this window.
    Box FromDesign(const Box& box) const;

    // The folder of the movies' layout indexes ("<movie>.layout.json"),
    // made on first use; empty when they could not be made (see LastError).
    std::string IndexFolder() const;

    // Writes the macro tool's playback of `script` (design-space gestures
    // and taps on named buttons) into the data folder as `name`, for this
    // window's size or for the run's own (GameRun::width, height).
    bool WriteMacro(const std::string& name, const std::string& script, uint32_t width = 0, uint32_t height = 0) const;

    // The game on the data, its standard output and error together.
    CommandOutcome Run(const GameRun& run) const;

    std::string CapturePath(const std::string& name) const;
    // The capture "<name>.ppm"; false unless it has this window's size.
    bool ReadCapture(const std::string& name, Capture& capture) const;

    // The file `path` (below the test's folder: "data/...", "home/zkgame/...")
    // as the content tool decodes it (`as`: "profile", "map" ...; empty lets
    // the tool choose), in JSON; false when it cannot.
    bool Decode(const std::string& path, const std::string& as, std::string& json) const;
    // The JSON `json` encoded as the save `file` of kind `as`.
    bool WriteSave(const std::string& file, const std::string& as, const std::string& json,
                   const std::string& home = "home") const;

    // A copy of the home folder `from` as `to` (below the test's folder), so
    // that runs can start from one profile.
    bool CopyHome(const std::string& from, const std::string& to) const;

    // A content tool command in the test's folder, its arguments as the shell
    // reads them.
    bool Mkdata(const std::string& arguments) const;

    // What went wrong in the last step that answered false: the tool's
    // output, or what was missing.
    const std::string& LastError() const { return mLastError; }

private:
    bool Prepare();

    GameTools mTools;
    TempFolder mFolder;
    uint32_t mWidth;
    uint32_t mHeight;
    bool mReady = false;
    mutable std::string mLastError;
};

}  // namespace zktest
