#pragma once

// What the pixel tests read of the UI movies: the description the movies are
// built from (tools/ui/movies.json) and the layout indexes the ui tool writes
// beside them.
#include <json/reader.h>
#include <json/value.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace moviedescription {

inline bool ReadJson(const std::string& path, Json::Value& value)
{
    std::ifstream in(path);
    Json::CharReaderBuilder builder;
    std::string errors;
    return in && Json::parseFromStream(builder, in, &value, &errors);
}

// The flat colour (R, G, B) of what the root's instance `instance` of `movie`
// draws first: its shape, or the first shape of its sprite.
inline bool InstanceColour(const Json::Value& description, const char* movie, const char* instance, int colour[3])
{
    const Json::Value& tags = description["movies"][movie]["tags"];
    int32_t id = -1;
    for (const Json::Value& tag : tags) {
        if (tag["type"].asString() == "place" && tag["name"].asString() == instance) {
            id = tag["id"].asInt();
        }
    }
    for (const Json::Value& tag : tags) {
        if (tag["type"].asString() == "sprite" && tag["id"].asInt() == id) {
            id = tag["tags"][0]["id"].asInt();
        }
    }
    for (const Json::Value& tag : tags) {
        if (tag["type"].asString() == "shape" && tag["id"].asInt() == id) {
            const Json::Value& rgba = tag["fills"][0]["color"];
            for (Json::ArrayIndex i = 0; i < 3; ++i) {
                colour[i] = rgba[i].asInt();
            }
            return true;
        }
    }
    return false;
}

// The shape the clip at `path` (instance names from the root) of `movie`
// draws first on its first frame: down the first placed character of each
// sprite, past its labels, or with `ownShape` the clip's own first unnamed
// placement (past its named children); null when it is no shape.
inline const Json::Value* ClipShape(const Json::Value& description, const char* movie,
                                    const std::vector<std::string>& path, bool ownShape = false)
{
    const Json::Value& tags = description["movies"][movie]["tags"];
    auto definition = [&](int id) -> const Json::Value* {
        for (const Json::Value& tag : tags) {
            if (tag.isMember("id") && tag["type"].asString() != "place" && tag["id"].asInt() == id) {
                return &tag;
            }
        }
        return nullptr;
    };
    const Json::Value* level = &tags;
    const Json::Value* clip = nullptr;
    for (const std::string& name : path) {
        clip = nullptr;
        for (const Json::Value& tag : *level) {
            if (tag["type"].asString() == "place" && tag["name"].asString() == name) {
                clip = definition(tag["id"].asInt());
            }
        }
        if (clip == nullptr) {
            return nullptr;
        }
        level = &(*clip)["tags"];
    }
    for (bool first = true; clip != nullptr && clip->get("type", "").asString() == "sprite" && (first || !ownShape);
         first = false) {
        const Json::Value* placed = nullptr;
        for (const Json::Value& tag : (*clip)["tags"]) {
            if (placed == nullptr && tag["type"].asString() == "place" && tag.isMember("id") &&
                !(ownShape && tag.isMember("name"))) {
                placed = &tag;
            }
        }
        clip = placed != nullptr ? definition((*placed)["id"].asInt()) : nullptr;
    }
    return clip != nullptr && clip->get("type", "").asString() == "shape" ? clip : nullptr;
}

// The first fill colour (R, G, B) of that shape, and its alpha (0 to 255).
inline bool ClipColour(const Json::Value& description, const char* movie, const std::vector<std::string>& path,
                       int colour[3], int* alpha = nullptr, bool ownShape = false)
{
    const Json::Value* shape = ClipShape(description, movie, path, ownShape);
    if (shape == nullptr) {
        return false;
    }
    const Json::Value& rgba = (*shape)["fills"][0]["color"];
    for (Json::ArrayIndex i = 0; i < 3; ++i) {
        colour[i] = rgba[i].asInt();
    }
    if (alpha != nullptr) {
        *alpha = rgba.size() > 3 ? rgba[3].asInt() : 255;
    }
    return true;
}

}  // namespace moviedescription
