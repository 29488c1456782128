/*
 * Looks up the design-size rectangle of a named clip in a movie's layout index. Find calls Load,
 * which reads the movie's ".layout.json" file from mFolder and has Parse check it; the result
 * stays in mMovies, so later lookups in that movie read no file. Failures return false with the
 * reason in error.
 */
#include "LayoutIndex.h"

#include <json/json.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace uimacro {

namespace {

// The type test must come first: asDouble throws on a string, array or object.
bool finite_number(const Json::Value& v)
{
    return v.isNumeric() && std::isfinite(v.asDouble());
}

}  // namespace

bool LayoutIndex::Parse(const std::string& text, std::map<std::string, DesignRect>& clips, std::string& error)
{
    clips.clear();
    Json::Value index;
    Json::CharReaderBuilder builder;
    std::string reason;
    std::istringstream in(text);
    if (!Json::parseFromStream(builder, in, &index, &reason) || !index.isObject()) {
        error = "not a JSON object" + (reason.empty() ? "" : ": " + reason);
        return false;
    }
    // A missing key reads as null, so it fails the type check below like a wrong type would.
    const Json::Value& design = index["design"];
    if (!design.isArray() || design.size() != 2 || !finite_number(design[0]) || !finite_number(design[1]) ||
        design[0].asDouble() != kDesignWidth || design[1].asDouble() != kDesignHeight) {
        error = "its \"design\" is not [1136, 640]";
        return false;
    }
    const Json::Value& list = index["clips"];
    if (!list.isObject()) {
        error = "it has no \"clips\" object";
        return false;
    }
    for (const std::string& path : list.getMemberNames()) {
        const Json::Value& box = list[path];
        if (!box.isArray() || box.size() != 4 || !finite_number(box[0]) || !finite_number(box[1]) ||
            !finite_number(box[2]) || !finite_number(box[3])) {
            error = "the box of '" + path + "' is not four numbers";
            // Drops the boxes already stored, so a failed parse leaves no partial map.
            clips.clear();
            return false;
        }
        clips[path] = DesignRect{box[0].asDouble(), box[1].asDouble(), box[2].asDouble(), box[3].asDouble()};
    }
    return true;
}

bool LayoutIndex::Load(const std::string& movie, std::string& error)
{
    // Only successful loads are stored, so a movie that failed is read again on the next call.
    if (mMovies.count(movie) != 0) {
        return true;
    }
    // A movie is a file name in the folder, never a path out of it.
    if (movie.empty() || movie.find('/') != std::string::npos || movie.front() == '.') {
        error = "'" + movie + "' is not a movie file name";
        return false;
    }
    const std::string file = (std::filesystem::path(mFolder) / (movie + ".layout.json")).string();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "no layout index for " + movie + " (" + file + ")";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    // Parsed into a local map so that mMovies receives only a complete index.
    std::map<std::string, DesignRect> clips;
    if (!Parse(text.str(), clips, error)) {
        error = file + ": " + error;
        return false;
    }
    mMovies[movie] = std::move(clips);
    return true;
}

bool LayoutIndex::Find(const std::string& movie, const std::string& path, DesignRect& rect, std::string& error)
{
    if (!Load(movie, error)) {
        return false;
    }
    // Load has succeeded, so the entry exists and operator[] adds no empty one.
    const auto& clips = mMovies[movie];
    const auto found = clips.find(path);
    if (found == clips.end()) {
        error = movie + " has no clip '" + path + "' in its layout index";
        return false;
    }
    // rect is written only here; on failure the caller's value is unchanged.
    rect = found->second;
    return true;
}

}  // namespace uimacro
