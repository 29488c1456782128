/*
 * Turns the description of all interface movies into SWF bytes and layout index texts, in memory
 * or as files. Each public function parses the description afresh, picks one movie or loops over
 * all, and passes it to build_movie_bytes, build_layout_text or both. Bytecode sources are inlined
 * only on the way to the SWF; the layout is computed from the movie as described. Every step
 * returns false with `error` set, and the first failure ends the call.
 */
#include "UiMovies.h"

#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "MovieDescription.h"
#include "SwfWriter.h"
#include "UiLayout.h"

namespace uimovies {

namespace {

bool read_text(const std::filesystem::path& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool read_description(const std::string& path, Json::Value& description, std::string& error)
{
    std::ifstream in(path);
    Json::CharReaderBuilder builder;
    std::string reason;
    // The stream is tested first, so a file that does not open is reported without a parser
    // reason.
    if (!in || !Json::parseFromStream(builder, in, &description, &reason)) {
        error = "cannot read " + path + (reason.empty() ? "" : ": " + reason);
        return false;
    }
    if (!description["movies"].isObject()) {
        error = path + " has no \"movies\" object";
        return false;
    }
    return true;
}

// Replaces the "sources" of every bytecode tag by the joined files' text.
bool inline_sources(Json::Value& movie, const std::filesystem::path& folder, std::string& error)
{
    for (Json::Value& tag : movie["tags"]) {
        // Tags with an inline "script" and no "sources" stay as they are.
        if (tag["type"].asString() != "abc" || !tag.isMember("sources")) {
            continue;
        }
        std::string script;
        for (const Json::Value& source : tag["sources"]) {
            std::string text;
            // Source names are taken relative to the description's folder, not the working
            // directory.
            if (!read_text(folder / source.asString(), text)) {
                error = "cannot read the script " + (folder / source.asString()).string();
                return false;
            }
            // The added newline keeps the last line of one file from running into the first of the
            // next: "a" and "b" join as "a\nb\n".
            script += text + "\n";
        }
        // The tag ends up with a "script" alone; an empty source list gives an empty one.
        tag.removeMember("sources");
        tag["script"] = script;
    }
    return true;
}

// Takes the movie by value because inlining rewrites its tags; the caller's description stays
// unchanged.
bool build_movie_bytes(const std::string& path, const std::string& name, Json::Value movie, std::string& bytes,
                       std::string& error)
{
    if (!inline_sources(movie, std::filesystem::path(path).parent_path(), error)) {
        error = name + ": " + error;
        return false;
    }
    swfwrite::SwfWriter writer;
    if (!swfwrite::build_movie(movie, writer, error)) {
        error = name + ": " + error;
        return false;
    }
    const std::vector<uint8_t> data = writer.finish(false);
    bytes.assign(data.begin(), data.end());
    return true;
}

bool build_layout_text(const std::string& name, const Json::Value& movie, std::string& text, std::string& error)
{
    // compute_layout has to succeed first: layout_json relies on a stage size that can be read.
    Layout layout;
    if (!compute_layout(movie, layout, error)) {
        error = name + ": " + error;
        return false;
    }
    text = layout_json(name, movie, layout);
    return true;
}

bool write_file(const std::string& target, const std::string& bytes, std::string& error)
{
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // One check covers both steps, since a failed open leaves the stream in a failed state and the
    // write then does nothing. The target's folder must already exist.
    if (!out) {
        error = "cannot write " + target;
        return false;
    }
    return true;
}

bool build_every_movie(const std::string& path, const std::string& outDir, bool withLayouts, std::string& error)
{
    Json::Value description;
    if (!read_description(path, description, error)) {
        return false;
    }
    // Movies are written one by one, so those finished before a failure stay in `outDir`.
    for (const std::string& name : description["movies"].getMemberNames()) {
        const Json::Value& movie = description["movies"][name];
        std::string bytes;
        if (!build_movie_bytes(path, name, movie, bytes, error)) {
            return false;
        }
        const std::filesystem::path folder(outDir);
        if (!write_file((folder / name).string(), bytes, error)) {
            return false;
        }
        std::string layout;
        // Without layouts the first operand is false and nothing more is computed. The index name
        // keeps the movie's extension: "hud.swf" gets "hud.swf.layout.json".
        if (withLayouts && (!build_layout_text(name, movie, layout, error) ||
                            !write_file((folder / (name + ".layout.json")).string(), layout, error))) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool build_one(const std::string& path, const std::string& name, std::string& bytes, std::string& error)
{
    Json::Value description;
    if (!read_description(path, description, error)) {
        return false;
    }
    // Asked with isMember because operator[] on this non-const value would add a null movie under
    // an unknown name.
    if (!description["movies"].isMember(name)) {
        error = path + " has no movie " + name;
        return false;
    }
    return build_movie_bytes(path, name, description["movies"][name], bytes, error);
}

bool build_all(const std::string& path, const std::string& outDir, std::string& error)
{
    return build_every_movie(path, outDir, false, error);
}

bool build_all_with_layouts(const std::string& path, const std::string& outDir, std::string& error)
{
    return build_every_movie(path, outDir, true, error);
}

// Works without the assembler files, since no sources are read on this way.
bool build_layout(const std::string& path, const std::string& name, std::string& text, std::string& error)
{
    Json::Value description;
    if (!read_description(path, description, error)) {
        return false;
    }
    if (!description["movies"].isMember(name)) {
        error = path + " has no movie " + name;
        return false;
    }
    return build_layout_text(name, description["movies"][name], text, error);
}

}  // namespace uimovies
