#pragma once

#include <map>
#include <string>

namespace Json {
class Value;
}

namespace uimovies {

// Every interface movie is stretched over the game's window (exact fit), so
// a place on screen is named in one design space of this size: the stage
// stretched to it.
constexpr double kDesignWidth = 1136.0;
constexpr double kDesignHeight = 640.0;

// An axis-aligned box in design pixels.
struct ClipRect {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
};

// Dotted instance paths from the root ("mc_nitro.btn_boost") to their boxes.
using Layout = std::map<std::string, ClipRect>;

// The layout of a movie description's first frame: each named object
// reached through named objects from the root, with the box of everything
// it draws on its own first frame (shapes and text fields, through every
// child, placement matrices composed down the tree). An object that draws
// nothing there is left out, and so is anything below an unnamed one (it
// has no path). Visibility set by scripts is not seen. False with `error`
// for a description it cannot walk.
bool compute_layout(const Json::Value& movie, Layout& layout, std::string& error);

// The layout index file's text: sorted paths, two decimals, one clip a line.
std::string layout_json(const std::string& movieName, const Json::Value& movie, const Layout& layout);

}  // namespace uimovies
