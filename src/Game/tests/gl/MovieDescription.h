#pragma once

// What the pixel tests read of the UI movies: the description the movies are
// built from (tools/ui/movies.json) and the layout indexes the ui tool writes
// beside them.
#include <json/reader.h>
#include <json/value.h>

#include <cstdint>
#include <fstream>
#include <string>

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

}  // namespace moviedescription
