// Rules that hold across all the interface movies of the description at
// once, whatever movies it holds: the player replaces an exported bitmap by
// name in every movie it has loaded, so a name may only be exported once;
// every screen lies on its own background "root1", in a colour no other
// movie uses, so that a pixel tells which screen is drawn; every movie is
// ActionScript 3, the only kind the player raises the game's mouse events in.

#include <gtest/gtest.h>
#include <json/json.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace movieset_test {

// Bitmaps several screens share on purpose: each screen exports its own copy
// under the same name and the game gives them all the same picture. The task
// pictures are shared by the quest book and the race display; "Rival", the
// rival's portrait, by the race results and the grand prix's rival panel.
// "CarIcon0" to "CarIcon4" are the vehicle collection's first car pictures
// and the track builder's challenger portraits: the player gives a replaced
// picture to every movie exporting the name, and each of the two screens
// sets its pictures again whenever it comes up.
const std::set<std::string> kSharedBitmaps = {"task_00.png", "task_01.png", "task_02.png", "Rival",   "CarIcon0",
                                              "CarIcon1",    "CarIcon2",    "CarIcon3",    "CarIcon4"};

Json::Value read_movies()
{
    std::ifstream file(UI_MOVIES_DESCRIPTION, std::ios::binary);
    EXPECT_TRUE(file.good()) << "cannot read " << UI_MOVIES_DESCRIPTION;
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(builder, file, &value, &errors)) << errors;
    EXPECT_TRUE(value["movies"].isObject()) << "the description has no \"movies\" object";
    return value["movies"];
}

bool is_bitmap_tag(const Json::Value& tag)
{
    const std::string type = tag["type"].asString();
    return type == "lossless" || type == "jpeg" || type == "native";
}

// The names a movie exports for its bitmaps (definitions and exports live on
// the root's tag list).
std::vector<std::string> exported_bitmaps(const Json::Value& movie)
{
    std::set<int> bitmaps;
    for (const Json::Value& tag : movie["tags"]) {
        if (is_bitmap_tag(tag) && tag["id"].isIntegral()) {
            bitmaps.insert(tag["id"].asInt());
        }
    }
    std::vector<std::string> names;
    for (const Json::Value& tag : movie["tags"]) {
        if (tag["type"].asString() != "export") {
            continue;
        }
        for (const Json::Value& entry : tag["entries"]) {
            if (entry.isArray() && entry.size() == 2 && entry[0].isIntegral() && bitmaps.count(entry[0].asInt()) != 0) {
                names.push_back(entry[1].asString());
            }
        }
    }
    return names;
}

TEST(MovieSet, ExportedBitmapNamesAreUniqueAcrossMovies)
{
    const Json::Value movies = read_movies();
    std::map<std::string, std::vector<std::string>> exporters;
    for (const std::string& name : movies.getMemberNames()) {
        for (const std::string& bitmap : exported_bitmaps(movies[name])) {
            exporters[bitmap].push_back(name);
        }
    }
    std::ostringstream clashes;
    for (const auto& [bitmap, names] : exporters) {
        if (names.size() < 2 || kSharedBitmaps.count(bitmap) != 0) {
            continue;
        }
        clashes << "\n  \"" << bitmap << "\" in";
        for (const std::string& name : names) {
            clashes << " " << name;
        }
    }
    EXPECT_TRUE(clashes.str().empty()) << "bitmaps exported more than once:" << clashes.str();
}

// Checks every movie the description holds, so each screen added must bring
// its background along.
TEST(MovieSet, EveryMovieHasItsBackgroundOnTheRoot)
{
    const Json::Value movies = read_movies();
    ASSERT_FALSE(movies.getMemberNames().empty());
    std::vector<std::string> missing;
    for (const std::string& name : movies.getMemberNames()) {
        bool found = false;
        for (const Json::Value& tag : movies[name]["tags"]) {
            found = found || (tag["type"].asString() == "place" && tag["name"].asString() == "root1");
        }
        if (!found) {
            missing.push_back(name);
        }
    }
    std::ostringstream list;
    for (const std::string& name : missing) {
        list << " " << name;
    }
    EXPECT_TRUE(missing.empty()) << "movies without \"root1\" on their root:" << list.str();
}

// The flat colour "root1" draws: its shape's first fill, or for a sprite the
// first shape its timeline places; false without one.
bool background_colour(const Json::Value& movie, int id, Json::Value& colour, int level = 0)
{
    for (const Json::Value& tag : movie["tags"]) {
        if (tag["type"].asString() == "place" || !tag["id"].isIntegral() || tag["id"].asInt() != id) {
            continue;
        }
        if (tag["type"].asString() == "shape") {
            colour = tag["fills"][0]["color"];
            return colour.isArray() && colour.size() >= 3;
        }
        if (tag["type"].asString() == "sprite" && level < 8) {
            for (const Json::Value& child : tag["tags"]) {
                if (child["type"].asString() == "place" && child["id"].isIntegral() &&
                    background_colour(movie, child["id"].asInt(), colour, level + 1)) {
                    return true;
                }
            }
        }
        return false;
    }
    return false;
}

TEST(MovieSet, EveryBackgroundHasItsOwnColour)
{
    const Json::Value movies = read_movies();
    std::map<std::string, std::vector<std::string>> users;
    for (const std::string& name : movies.getMemberNames()) {
        for (const Json::Value& tag : movies[name]["tags"]) {
            if (tag["type"].asString() != "place" || tag["name"].asString() != "root1") {
                continue;
            }
            Json::Value colour;
            ASSERT_TRUE(background_colour(movies[name], tag["id"].asInt(), colour)) << name;
            std::ostringstream rgb;
            rgb << colour[0].asInt() << " " << colour[1].asInt() << " " << colour[2].asInt();
            users[rgb.str()].push_back(name);
        }
    }
    for (const auto& [rgb, names] : users) {
        std::ostringstream list;
        for (const std::string& name : names) {
            list << " " << name;
        }
        EXPECT_EQ(names.size(), 1u) << "\"root1\" colour " << rgb << " is shared by" << list.str();
    }
}

TEST(MovieSet, EveryMovieIsActionScript3)
{
    const Json::Value movies = read_movies();
    for (const std::string& name : movies.getMemberNames()) {
        EXPECT_TRUE(movies[name]["as3"].isBool() && movies[name]["as3"].asBool()) << name;
    }
}

}  // namespace movieset_test
