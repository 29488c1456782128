#pragma once

// The game's program tests on the test kit's harness: the programs the build
// gives them, and the saves they read and edit as JSON.
#include <json/reader.h>
#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "MovieDescription.h"
#include "zktest/GameProgram.h"

#if defined(ZK_GAME_PROGRAM) && defined(MKDATA_PROGRAM) && defined(UI_MOVIES_PROGRAM) && \
    defined(UI_MOVIES_DESCRIPTION) && defined(UI_MACRO_PROGRAM)
#define GAME_PROGRAM_TESTS 1

namespace gameprogramtest {

using zktest::Box;
using zktest::Capture;
using zktest::GameProgram;
using zktest::GameRun;
using zktest::Rgb;

inline zktest::GameTools Tools()
{
    return {ZK_GAME_PROGRAM, MKDATA_PROGRAM, UI_MOVIES_PROGRAM, UI_MOVIES_DESCRIPTION, UI_MACRO_PROGRAM};
}

inline bool ParseJson(const std::string& json, Json::Value& value)
{
    std::istringstream in(json);
    Json::CharReaderBuilder builder;
    std::string errors;
    return Json::parseFromStream(builder, in, &value, &errors);
}

// The file `path` of the test's folder, decoded by the content tool.
inline bool Decode(const GameProgram& game, const std::string& path, const std::string& as, Json::Value& value)
{
    std::string json;
    return game.Decode(path, as, json) && ParseJson(json, value);
}

// The save `file` of the home folder's game folder, decoded.
inline bool ReadSave(const GameProgram& game, const std::string& file, const std::string& as, Json::Value& value,
                     const std::string& home = "home")
{
    return Decode(game, home + "/zkgame/" + file, as, value);
}

inline bool ReadProfile(const GameProgram& game, Json::Value& profile)
{
    return ReadSave(game, "udsf.csv", "", profile);
}

inline bool WriteProfile(const GameProgram& game, const Json::Value& profile)
{
    return game.WriteSave("udsf.csv", "profile", profile.toStyledString());
}

// The box of `clip` (instance names from the root, dotted) in the layout
// index of `movie`, design space scaled to the window; false when the index
// has none inside the window.
inline bool LayoutBox(const GameProgram& game, const std::string& movie, const std::string& clip, Box& box)
{
    const std::string folder = game.IndexFolder();
    Json::Value index;
    if (folder.empty() || !moviedescription::ReadJson(folder + "/" + movie + ".layout.json", index)) {
        return false;
    }
    const Json::Value& found = index["clips"][clip];
    if (!found.isArray() || found.size() != 4) {
        return false;
    }
    const double sx = game.Width() / 1136.0;
    const double sy = game.Height() / 640.0;
    box = {static_cast<int>(found[0].asDouble() * sx), static_cast<int>(found[1].asDouble() * sy),
           static_cast<int>(found[2].asDouble() * sx), static_cast<int>(found[3].asDouble() * sy)};
    return box.left >= 0 && box.top >= 0 && box.right <= static_cast<int>(game.Width()) &&
           box.bottom <= static_cast<int>(game.Height()) && box.Area() > 0;
}

// The flat colour of what the root's instance `instance` of `movie` draws
// first, and of the clip at `path`, in the movies' description.
inline bool InstanceColour(const Json::Value& description, const char* movie, const char* instance, Rgb& colour)
{
    int rgb[3] = {};
    if (!moviedescription::InstanceColour(description, movie, instance, rgb)) {
        return false;
    }
    colour = Rgb{rgb[0], rgb[1], rgb[2]};
    return true;
}
inline bool ClipColour(const Json::Value& description, const char* movie, const std::vector<std::string>& path,
                       Rgb& colour)
{
    int rgb[3] = {};
    if (!moviedescription::ClipColour(description, movie, path, rgb)) {
        return false;
    }
    colour = Rgb{rgb[0], rgb[1], rgb[2]};
    return true;
}

// A count of pixels found on the design-size window (1136 x 640), as the
// same share of this window.
inline int OfDesign(const GameProgram& game, int pixels)
{
    return static_cast<int>(int64_t{pixels} * game.Width() * game.Height() / (1136 * 640));
}

// The pixels of the whole capture within `tolerance` of `colour`.
inline int CountColour(const Capture& capture, const Rgb& colour, int tolerance)
{
    return zktest::Matching(capture, zktest::Whole(capture), colour, tolerance);
}

struct Count {
    int matching = 0;
    int total = 0;
};

// The window pixels of a box of the design space ([left, top, right,
// bottom] of 1136 x 640, scaled to the capture), shrunk by `inset` pixels on
// every side, within `tolerance` of the colour.
inline Count CountInDesignBox(const Capture& capture, double left, double top, double right, double bottom,
                              const Rgb& colour, int inset, int tolerance)
{
    const double sx = capture.width / 1136.0;
    const double sy = capture.height / 640.0;
    const int x0 = static_cast<int>(std::ceil(left * sx)) + inset;
    const int x1 = static_cast<int>(std::floor(right * sx)) - inset;
    const int y0 = static_cast<int>(std::ceil(top * sy)) + inset;
    const int y1 = static_cast<int>(std::floor(bottom * sy)) - inset;
    Count count;
    for (int y = std::max(y0, 0); y < std::min(y1, static_cast<int>(capture.height)); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, static_cast<int>(capture.width)); ++x, ++count.total) {
            count.matching +=
                zktest::Near(capture.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y)), colour, tolerance) ? 1 : 0;
        }
    }
    return count;
}

// Macro lines that several runs share. From the town's first look (on top
// well before frame 192): the world button, and track 1's go button, a press
// without a move where it stands once the ribbon has moved to the track;
// track 1's map is on top and its clouds parted by the end.
inline const std::string kToTrackOneScript =
    "# to track 1 through the world map\n"
    "wait 192\n"
    "tap tycoon.swf world_container.btn_world\n"
    "wait 25\n"
    "tap worldmap.swf mc_worldmap.anim.btn_track1\n"
    "wait 5\n"
    "drag 659 169 659 169 1\n"
    "wait 150\n";
// On track 1 with every challenger unlocked: a drag brings the fourth
// challenger's panel into the window, its race button is tapped where it
// rests, and then the start-race popup's start.
inline const std::string kFourthChallengersRaceScript =
    "# a drag towards the challengers, the fourth's race button, the popup's start\n"
    "drag 900 550 400 255 10\n"
    "wait 60\n"
    "drag 423 316 423 316 1\n"
    "wait 30\n"
    "tap grandprix.swf mc_raceinfo.btn_action\n";

// How often `line` stands in `text`.
inline size_t Occurrences(const std::string& text, const std::string& line)
{
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace gameprogramtest

#endif
