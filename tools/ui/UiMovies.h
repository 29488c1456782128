#pragma once

#include <string>

namespace Json {
class Value;
}

namespace uimovies {

// The game's interface movies are kept in one description (movies.json):
//
//   {"movies": {"free_ride.swf": {movie description}, ...}}
//
// Each movie is a swf-build description (tools/swfwrite/MovieDescription.h)
// whose "abc" tags may give their bytecode as "sources": a list of
// assembler files beside the description, joined in order, in place of an
// inline "script".

// Writes every movie of the description at `path` into `outDir` under its
// name. False with `error` naming the movie on a fault.
bool build_all(const std::string& path, const std::string& outDir, std::string& error);

// As build_all, and beside each movie its layout index "<movie>.layout.json"
// (UiLayout.h): where each named clip lies in the 1136 x 640 design space.
bool build_all_with_layouts(const std::string& path, const std::string& outDir, std::string& error);

// One movie's layout index text; false with `error` on a fault.
bool build_layout(const std::string& path, const std::string& name, std::string& text, std::string& error);

// One movie's bytes (an uncompressed SWF); false with `error` on a fault.
bool build_one(const std::string& path, const std::string& name, std::string& bytes, std::string& error);

}  // namespace uimovies
