#include "UiMovies.h"

#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "MovieDescription.h"
#include "SwfWriter.h"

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
        if (tag["type"].asString() != "abc" || !tag.isMember("sources")) {
            continue;
        }
        std::string script;
        for (const Json::Value& source : tag["sources"]) {
            std::string text;
            if (!read_text(folder / source.asString(), text)) {
                error = "cannot read the script " + (folder / source.asString()).string();
                return false;
            }
            script += text + "\n";
        }
        tag.removeMember("sources");
        tag["script"] = script;
    }
    return true;
}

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

}  // namespace

bool build_one(const std::string& path, const std::string& name, std::string& bytes, std::string& error)
{
    Json::Value description;
    if (!read_description(path, description, error)) {
        return false;
    }
    if (!description["movies"].isMember(name)) {
        error = path + " has no movie " + name;
        return false;
    }
    return build_movie_bytes(path, name, description["movies"][name], bytes, error);
}

bool build_all(const std::string& path, const std::string& outDir, std::string& error)
{
    Json::Value description;
    if (!read_description(path, description, error)) {
        return false;
    }
    for (const std::string& name : description["movies"].getMemberNames()) {
        std::string bytes;
        if (!build_movie_bytes(path, name, description["movies"][name], bytes, error)) {
            return false;
        }
        const std::string target = (std::filesystem::path(outDir) / name).string();
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) {
            error = "cannot write " + target;
            return false;
        }
    }
    return true;
}

}  // namespace uimovies
