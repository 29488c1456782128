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

// The first shape's colour (R, G, B) of the clip at `path` (instance names
// from the root) in the description of `movie`, on the clip's first frame:
// down the first placed character of each sprite, past its labels.
inline bool ClipColour(const Json::Value& description, const char* movie, const std::vector<std::string>& path,
                       int colour[3])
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
            return false;
        }
        level = &(*clip)["tags"];
    }
    while (clip != nullptr && clip->get("type", "").asString() == "sprite") {
        const Json::Value* first = nullptr;
        for (const Json::Value& tag : (*clip)["tags"]) {
            if (first == nullptr && tag["type"].asString() == "place" && tag.isMember("id")) {
                first = &tag;
            }
        }
        clip = first != nullptr ? definition((*first)["id"].asInt()) : nullptr;
    }
    if (clip == nullptr || clip->get("type", "").asString() != "shape") {
        return false;
    }
    const Json::Value& rgba = (*clip)["fills"][0]["color"];
    for (Json::ArrayIndex i = 0; i < 3; ++i) {
        colour[i] = rgba[i].asInt();
    }
    return true;
}

}  // namespace moviedescription
