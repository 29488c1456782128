#pragma once

#include <map>
#include <string>

namespace uimacro {

// The design space the boxes are given in.
constexpr double kDesignWidth = 1136.0;
constexpr double kDesignHeight = 640.0;

// A clip's box in the 1136 x 640 design space.
struct DesignRect {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
};

// The layout indexes "<movie>.layout.json" that ui-movies writes beside the
// movies (tools/ui/README.md), read from one folder as they are asked for.
class LayoutIndex {
public:
    explicit LayoutIndex(std::string folder) : mFolder(std::move(folder)) {}

    // The box of `path` in `movie`; false with `error` for a movie without a
    // readable index or a path the index does not list.
    bool Find(const std::string& movie, const std::string& path, DesignRect& rect, std::string& error);

    // One index's text; false with `error` when it is not one.
    static bool Parse(const std::string& text, std::map<std::string, DesignRect>& clips, std::string& error);

private:
    bool Load(const std::string& movie, std::string& error);

    std::string mFolder;
    std::map<std::string, std::map<std::string, DesignRect>> mMovies;
};

}  // namespace uimacro
