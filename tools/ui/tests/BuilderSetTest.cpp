// The town builder draws its whole movie set together over the 3D town, in
// one order, every time it comes back; the movies it does not hide stay
// drawn while their screens are not up. So each of them, as loaded (its
// frame-0 scripts run), may draw nothing over the town but its edge strip
// "root1": only the status bar of "hud.swf" and the town display of
// "tycoon.swf" draw more. And nothing of another movie may lie over the
// town's own buttons, at rest or when it shows later over the town (the
// quest icons). What a movie draws is read from the player, headless: every
// visible leaf of its display list with a world alpha above 0; the town's
// buttons come from the layout index.

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MovieFixture.h"
#include "UiLayout.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/swf/ColorTransform.h"
#include "swfcore/swf/Rect.h"

namespace buildersettest {

using swfcore::ASValue;
using swfcore::CharacterHandle;
using uimovies::ClipRect;

using Movie = movie_fixture::LoadedMovie<>;

constexpr double kStageWidth = 800.0;
constexpr double kStageHeight = 480.0;
// A strip is at most this many stage pixels thick.
constexpr double kStripThickness = 8.0;
// Bounds from the player and from the layout differ by rounding only.
constexpr double kSlack = 0.5;

// What a movie of the set may draw at rest.
enum class AtRest {
    Strip,   // its "root1" strip only
    Hud,     // "root1" and the root clips `hud` names
    Town,    // the town display: everything it holds
    Hidden,  // the builder hides the whole movie
};

struct Member {
    const char* movie;
    AtRest rest;
    std::vector<const char*> hud;
    // Clips hidden at rest that the game shows over the town later.
    std::vector<const char*> townLater;
};

// The builder's set, in its drawing order (later ones on top).
const Member kSet[] = {
    {"tycoon.swf", AtRest::Town, {}, {}},
    {"tycoon_shop.swf", AtRest::Strip, {}, {}},
    {"free_ride.swf", AtRest::Hidden, {}, {}},
    {"tycoon_popups.swf", AtRest::Strip, {}, {}},
    {"social.swf", AtRest::Strip, {}, {}},
    {"stickers.swf", AtRest::Strip, {}, {}},
    {"need_cash.swf", AtRest::Strip, {}, {}},
    {"grandprix.swf", AtRest::Strip, {}, {}},
    {"worldmap.swf", AtRest::Strip, {}, {}},
    {"hud.swf", AtRest::Hud, {"money_bar", "level_gauge"}, {}},
    {"settings.swf", AtRest::Strip, {}, {}},
    {"track_progress.swf", AtRest::Strip, {}, {}},
    {"IAP.swf", AtRest::Strip, {}, {}},
    {"unlock_rewards.swf", AtRest::Strip, {}, {}},
    {"dialog_bubble.swf", AtRest::Strip, {}, {"mc_quest_icons"}},
    {"load.swf", AtRest::Hidden, {}, {}},
};

// The town display's buttons (and the radial menu's, every path below it).
const char* const kTownButtons[] = {"main_container.btn_main", "race_container.btn_race", "world_container.btn_world"};
const char* const kRadialMenu = "radial_nav.container.";

ClipRect ToDesign(const swfcore::Rect& r)
{
    const double sx = uimovies::kDesignWidth / kStageWidth, sy = uimovies::kDesignHeight / kStageHeight;
    return {r.xMin * sx, r.yMin * sy, r.xMax * sx, r.yMax * sy};
}

bool Overlap(const ClipRect& a, const ClipRect& b)
{
    return std::min(a.right, b.right) - std::max(a.left, b.left) > kSlack &&
           std::min(a.bottom, b.bottom) - std::max(a.top, b.top) > kSlack;
}

bool Within(const ClipRect& inner, const ClipRect& outer)
{
    return inner.left >= outer.left - kSlack && inner.top >= outer.top - kSlack &&
           inner.right <= outer.right + kSlack && inner.bottom <= outer.bottom + kSlack;
}

std::string Describe(const ClipRect& r)
{
    std::ostringstream out;
    out << "[" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "]";
    return out.str();
}

// Something the movie draws: a leaf of the display list and its design box.
struct Drawn {
    std::string path;
    ClipRect box;
};

int NumChildren(CharacterHandle clip)
{
    ASValue count;
    clip.getMember(count, swfcore::String("numChildren"));
    return count.isUndefined() ? 0 : count.toInt();
}

// Every visible leaf below `clip` (itself included) that draws with some
// alpha over an area.
void CollectDrawn(CharacterHandle clip, const std::string& path, std::vector<Drawn>& out, int level = 0)
{
    if (!clip.isValid() || !clip.isVisible() || level > 32) {
        return;
    }
    const int count = NumChildren(clip);
    if (count == 0) {
        swfcore::Rect bounds;
        clip.getWorldBounds(bounds);
        const float alpha = clip.getCharacter()->getWorldColorTransform().channels[3].mul;
        if (alpha > 0.0f && bounds.xMax > bounds.xMin && bounds.yMax > bounds.yMin) {
            out.push_back({path, ToDesign(bounds)});
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        ASValue child;
        const ASValue index(static_cast<double>(i));
        clip.invokeMethod(child, "getChildAt", &index, 1);
        CharacterHandle handle(child);
        std::string name = handle.isValid() ? handle.getName().c_str() : "";
        name = name.empty() ? "(unnamed)" : name;
        CollectDrawn(handle, path.empty() ? name : path + "." + name, out, level + 1);
    }
}

// A movie's layout index, written beside it.
bool ReadLayout(const char* movie, uimovies::Layout& layout)
{
    const movie_fixture::Movies movies;
    std::ifstream file(movies.path((std::string(movie) + ".layout.json").c_str()), std::ios::binary);
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    if (!file.good() || !Json::parseFromStream(builder, file, &value, &errors) || !value["clips"].isObject()) {
        return false;
    }
    for (const std::string& path : value["clips"].getMemberNames()) {
        const Json::Value& box = value["clips"][path];
        layout[path] = {box[0].asDouble(), box[1].asDouble(), box[2].asDouble(), box[3].asDouble()};
    }
    return true;
}

// The root clip a leaf's path starts with.
std::string RootClip(const std::string& path)
{
    return path.substr(0, path.find('.'));
}

// Each movie as loaded draws its strip and nothing else over the town (the
// status bar and the town display their own clips as well); the strip lies
// along an edge, at most 8 stage pixels thick.
TEST(BuilderSet, EveryMovieDrawsOnlyItsStripAtRest)
{
    for (const Member& member : kSet) {
        SCOPED_TRACE(member.movie);
        if (member.rest == AtRest::Hidden || member.rest == AtRest::Town) {
            continue;
        }
        Movie movie(member.movie);
        ASSERT_TRUE(movie.loaded);
        movie.frames(2);
        CharacterHandle strip = movie.find("root1");
        ASSERT_TRUE(strip.isValid());
        swfcore::Rect bounds;
        strip.getWorldBounds(bounds);
        const ClipRect box = ToDesign(bounds);
        if (member.rest == AtRest::Strip) {
            const double across = kStripThickness * uimovies::kDesignWidth / kStageWidth;
            const double down = kStripThickness * uimovies::kDesignHeight / kStageHeight;
            const bool top = box.top <= kSlack, bottom = box.bottom >= uimovies::kDesignHeight - kSlack;
            const bool left = box.left <= kSlack, right = box.right >= uimovies::kDesignWidth - kSlack;
            const bool flat = (top || bottom) && box.bottom - box.top <= down + kSlack;
            const bool upright = (left || right) && box.right - box.left <= across + kSlack;
            EXPECT_TRUE(flat || upright) << "\"root1\" is no strip along an edge: " << Describe(box);
        }
        std::vector<Drawn> drawn;
        CollectDrawn(movie.root, "", drawn);
        for (const Drawn& d : drawn) {
            const std::string clip = RootClip(d.path);
            const bool hud = std::find(member.hud.begin(), member.hud.end(), clip) != member.hud.end();
            EXPECT_TRUE(hud || (clip == "root1" && Within(d.box, box)))
                << "\"" << d.path << "\" draws " << Describe(d.box) << " at rest";
        }
        EXPECT_EQ(movie.host.messages, "");
    }
}

// Nothing another movie of the set draws at rest, nor the clips it shows
// over the town later, lies over the town display's buttons.
TEST(BuilderSet, NothingLiesOverTheTownsButtons)
{
    uimovies::Layout town;
    ASSERT_TRUE(ReadLayout("tycoon.swf", town));
    std::vector<Drawn> buttons;
    for (const char* path : kTownButtons) {
        ASSERT_EQ(town.count(path), 1u) << path;
        buttons.push_back({path, town[path]});
    }
    for (const auto& [path, box] : town) {
        if (path.rfind(kRadialMenu, 0) == 0) {
            buttons.push_back({path, box});
        }
    }
    ASSERT_GT(buttons.size(), std::size(kTownButtons)) << "no radial menu";

    for (const Member& member : kSet) {
        SCOPED_TRACE(member.movie);
        if (member.rest == AtRest::Hidden || member.rest == AtRest::Town) {
            continue;
        }
        Movie movie(member.movie);
        ASSERT_TRUE(movie.loaded);
        movie.frames(2);
        std::vector<Drawn> drawn;
        CollectDrawn(movie.root, "", drawn);
        uimovies::Layout layout;
        ASSERT_TRUE(ReadLayout(member.movie, layout));
        for (const char* later : member.townLater) {
            ASSERT_EQ(layout.count(later), 1u) << later;
            drawn.push_back({later, layout[later]});
        }
        for (const Drawn& d : drawn) {
            for (const Drawn& button : buttons) {
                EXPECT_FALSE(Overlap(d.box, button.box))
                    << "\"" << d.path << "\" " << Describe(d.box) << " lies over \"" << button.path << "\" "
                    << Describe(button.box);
            }
        }
    }
}

}  // namespace buildersettest
