// The town's placeable models: one description lists every template the
// starting layouts place, and each becomes a flat-coloured box model with
// the nodes the town reads from it. Track pieces take their footprint and
// lane points from the track writer's catalogue, read by its own reader;
// special pieces give theirs in the description. Every placeable model
// draws with the town's "Buildings" effect and carries its lightmap nodes
// and its outline marker; road and track pieces carry five decorations.
#include <json/json.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "JsonFields.h"
#include "Mktrack.h"
#include "Modelkit.h"

namespace modelkit {

namespace town_description {

using json::Number;
using json::Numbers;
using json::OnlyKeys;
using json::Refuse;

// The grounds draw with a flat colour; every placeable piece with the
// town's effect, whose lightmap channel and darkness the town sets.
constexpr const char* kFlatEffect = "Unlit Non Textured";
constexpr const char* kTownEffect = "Buildings";
constexpr const char* kTownEffectFile = "Buildings.bdae";
// Town road pieces cover 2 x 2 tiles whatever their shape.
constexpr float kRoadSize = 2.0f;
constexpr float kRoadThickness = 0.05f;
constexpr float kTrackThickness = 0.05f;
// The entrances stand a tile in front of a building's front (-z) edge, on
// the middle line of the 2 x 2 road it faces, where the traffic drives (a
// vehicle sent to the building must reach one without turning off the
// road), half a tile either side of the building's middle.
constexpr float kEntranceReach = 1.0f;
constexpr float kEntranceSpread = 0.5f;

// A "ground" is a flat slab whose top is the ground plane: the placement
// grids and the maps' backgrounds.
const char* const kKinds[] = {"building", "slot", "decoration", "prop", "road", "track", "special", "ground"};

// The lightmap nodes: a darker strip along one edge of the piece's top,
// the side a baked lightmap shades for the rotation whose channel it is.
// The town shows one at a time, "lightmap_r" first; a quarter turn of the
// piece moves the shown channel r, a, b, g, so the strip of each channel
// lies on the edge that keeps the shade on the same side of the world.
struct LightmapStrip {
    const char* name;
    // The edge: +x, -z, -x or +z of the footprint.
    int axis;
    float sign;
};
constexpr LightmapStrip kLightmapStrips[] = {
    {"lightmap_r", 0, 1.0f}, {"lightmap_a", 2, -1.0f}, {"lightmap_b", 0, -1.0f}, {"lightmap_g", 2, 1.0f}};
// The strip's share of the footprint across it, and its thickness.
constexpr float kLightmapShare = 0.15f;
constexpr float kLightmapThickness = 0.01f;
constexpr float kLightmapShade = 0.7f;
// The outline marker: a frame just inside the footprint's edge, above the
// ground, hidden until the town shows it.
constexpr float kOutlineBar = 0.06f;
constexpr float kOutlineLift = 0.02f;
constexpr std::array<float, 4> kOutlineColour{0.15f, 0.66f, 1.0f, 1.0f};
// The decorations of road and track pieces stand in the footprint's corners.
constexpr float kDecorationInset = 0.12f;
// Half-width of a special piece's lane, unless it gives its own.
constexpr float kSpecialHalfWidth = 0.4f;

float Positive(const Json::Value& value, const std::string& path)
{
    const float number = Number(value, path);
    if (number <= 0) {
        Refuse(path, "expected a number above 0");
    }
    return number;
}

Node Marker(const std::string& name, const Vector& position)
{
    Node node;
    node.name = name;
    node.position = position;
    return node;
}

// The lane point nodes of a track piece, named as the piece reads them:
// "trigger_start", "trigger_001", ..., "trigger_end", each turned to the
// lane's heading (+z along the lane) and carrying its side nodes at the
// half-widths: "_R" and "_road_R" on the first edge (+x of a lane heading
// +z), "_L" and "_road_L" on the second. The catalogue gives one pair of
// half-widths, so the lane and the road sides coincide.
// A piece's second pass through it is the chain "trigger2_start", ...
void AddTriggers(Node& root, const std::vector<mktrack::LanePointTemplate>& lane, const std::string& base)
{
    const size_t count = lane.size();
    for (size_t i = 0; i < count; ++i) {
        const mktrack::LanePointTemplate& point = lane[i];
        char number[24];
        std::snprintf(number, sizeof number, "%03zu", i);
        const std::string name = i == 0 ? base + "start" : i + 1 == count ? base + "end" : base + std::string(number);
        Node trigger = Marker(name, {static_cast<float>(point.position[0]), static_cast<float>(point.position[1]),
                                     static_cast<float>(point.position[2])});
        // The engine turns about x before y; a positive x turn lowers +z,
        // and the catalogue's positive pitch raises the nose.
        trigger.rotation = {static_cast<float>(-point.pitchDegrees), static_cast<float>(point.yawDegrees), 0.0f};
        const auto first = static_cast<float>(point.firstHalfWidth);
        const auto second = static_cast<float>(point.secondHalfWidth);
        trigger.children.push_back(Marker(name + "_L", {-second, 0, 0}));
        trigger.children.push_back(Marker(name + "_R", {first, 0, 0}));
        trigger.children.push_back(Marker(name + "_road_L", {-second, 0, 0}));
        trigger.children.push_back(Marker(name + "_road_R", {first, 0, 0}));
        root.children.push_back(std::move(trigger));
    }
}

Box Flat(const Vector& size, const Vector& centre, const char* material)
{
    return {size, centre, material};
}

// The four lightmap strips on the piece's top at height `top`, over the
// footprint from `low` to `high`; only "lightmap_r" is shown at first.
void AddLightmapNodes(Node& root, const Vector& low, const Vector& high, float top)
{
    for (size_t i = 0; i < std::size(kLightmapStrips); ++i) {
        const LightmapStrip& strip = kLightmapStrips[i];
        Vector size{high[0] - low[0], kLightmapThickness, high[2] - low[2]};
        Vector centre{(low[0] + high[0]) / 2, top + kLightmapThickness / 2, (low[2] + high[2]) / 2};
        const float across = size[strip.axis] * kLightmapShare;
        centre[strip.axis] = (strip.sign > 0 ? high[strip.axis] : low[strip.axis]) - strip.sign * across / 2;
        size[strip.axis] = across;
        Node node = Marker(strip.name, {0, 0, 0});
        node.visible = i == 0;
        node.boxes.push_back(Flat(size, centre, "lightmap"));
        root.children.push_back(std::move(node));
    }
}

// The outline marker "outline": four bars just inside the footprint's edge.
void AddOutlineNode(Node& root, const Vector& low, const Vector& high)
{
    Node node = Marker("outline", {0, 0, 0});
    node.visible = false;
    const float width = high[0] - low[0];
    const float depth = high[2] - low[2];
    const float y = kOutlineLift + kOutlineBar / 4;
    const float midX = (low[0] + high[0]) / 2;
    const float midZ = (low[2] + high[2]) / 2;
    const float half = kOutlineBar / 2;
    node.boxes.push_back(Flat({width, kOutlineBar / 2, kOutlineBar}, {midX, y, low[2] + half}, "outline"));
    node.boxes.push_back(Flat({width, kOutlineBar / 2, kOutlineBar}, {midX, y, high[2] - half}, "outline"));
    node.boxes.push_back(
        Flat({kOutlineBar, kOutlineBar / 2, depth - 2 * kOutlineBar}, {low[0] + half, y, midZ}, "outline"));
    node.boxes.push_back(
        Flat({kOutlineBar, kOutlineBar / 2, depth - 2 * kOutlineBar}, {high[0] - half, y, midZ}, "outline"));
    root.children.push_back(std::move(node));
}

// The five decorations of a road or track piece, "deco_001" to "deco_005",
// small things in the footprint's corners: a bush, another bush, two
// cones, a stone and a bush, four posts. The town shows one of them; the
// fifth, the one it keeps beside other objects, is shown at first.
void AddDecorationNodes(Node& root, const Vector& low, const Vector& high)
{
    const float x0 = low[0] + kDecorationInset, x1 = high[0] - kDecorationInset;
    const float z0 = low[2] + kDecorationInset, z1 = high[2] - kDecorationInset;
    const auto bush = [](float x, float z) { return Flat({0.18f, 0.2f, 0.18f}, {x, 0.1f, z}, "deco_leaf"); };
    const auto cone = [](float x, float z) { return Flat({0.08f, 0.16f, 0.08f}, {x, 0.08f, z}, "deco_cone"); };
    const auto post = [](float x, float z) { return Flat({0.05f, 0.12f, 0.05f}, {x, 0.06f, z}, "deco_post"); };
    const std::vector<Box> decorations[] = {
        {bush(x0, z0)},
        {bush(x1, z1)},
        {cone(x1, z0), cone(x0, z1)},
        {Flat({0.2f, 0.1f, 0.16f}, {x1, 0.05f, z1}, "deco_stone"), bush(x0, z0)},
        {post(x0, z0), post(x1, z0), post(x0, z1), post(x1, z1)},
    };
    for (size_t i = 0; i < std::size(decorations); ++i) {
        Node node = Marker("deco_00" + std::to_string(i + 1), {0, 0, 0});
        node.visible = i + 1 == std::size(decorations);
        node.boxes = decorations[i];
        root.children.push_back(std::move(node));
    }
}

// A special piece's lane chains: each a list of points [x, y, z, yaw in
// degrees], flat, with the piece's half-width on both sides.
std::vector<std::vector<mktrack::LanePointTemplate>> Chains(const Json::Value& entry, const std::string& path)
{
    const Json::Value& chains = entry["chains"];
    if (!chains.isArray() || chains.empty() || chains.size() > 2) {
        Refuse(path + ".chains", "expected one or two chains of lane points");
    }
    float halfWidth = kSpecialHalfWidth;
    if (entry.isMember("halfwidth")) {
        halfWidth = Positive(entry["halfwidth"], path + ".halfwidth");
    }
    std::vector<std::vector<mktrack::LanePointTemplate>> lanes;
    for (Json::ArrayIndex c = 0; c < chains.size(); ++c) {
        const std::string at = path + ".chains[" + std::to_string(c) + "]";
        if (!chains[c].isArray() || chains[c].size() < 2) {
            Refuse(at, "expected two lane points at least");
        }
        std::vector<mktrack::LanePointTemplate> lane;
        for (Json::ArrayIndex i = 0; i < chains[c].size(); ++i) {
            const std::array<float, 4> value = Numbers<4>(chains[c][i], at + "[" + std::to_string(i) + "]");
            mktrack::LanePointTemplate point;
            point.position = {value[0], value[1], value[2]};
            point.yawDegrees = value[3];
            point.firstHalfWidth = halfWidth;
            point.secondHalfWidth = halfWidth;
            lane.push_back(point);
        }
        lanes.push_back(std::move(lane));
    }
    return lanes;
}

// What a piece adds to its box model: a model description of its own
// ("materials", "nodes", "clips"), its nodes under the piece's root.
void MergeExtra(Model& model, Node& root, const Json::Value& extra, const std::string& path)
{
    OnlyKeys(extra, path, {"materials", "nodes", "clips"});
    const Model more = ParseModel(Json::writeString(Json::StreamWriterBuilder(), extra), path);
    model.materials.insert(model.materials.end(), more.materials.begin(), more.materials.end());
    root.children.insert(root.children.end(), more.nodes.begin(), more.nodes.end());
    model.clips.insert(model.clips.end(), more.clips.begin(), more.clips.end());
}

Material TownMaterial(const char* id, const std::array<float, 4>& colour)
{
    return {id, kTownEffect, colour, kTownEffectFile};
}

// One town model: its root node named after the template, holding the box
// and the marker nodes.
Model TownModel(const Json::Value& entry, const std::string& path, const mktrack::Catalogue* catalogue)
{
    OnlyKeys(entry, path,
             {"name", "kind", "colour", "footprint", "height", "lanes", "shape", "chains", "halfwidth", "extra",
              "lightmap"});
    const Json::Value& name = entry["name"];
    if (!name.isString() || name.asString().empty() || name.asString().size() > 63) {
        Refuse(path + ".name", "expected a template name of 1 to 63 characters");
    }
    const std::string kind = entry["kind"].asString();
    if (std::none_of(std::begin(kKinds), std::end(kKinds), [&](const char* k) { return kind == k; })) {
        Refuse(path + ".kind", "expected building, slot, decoration, prop, road, track, special or ground");
    }
    const std::array<float, 3> colour = Numbers<3>(entry["colour"], path + ".colour");
    for (const float c : colour) {
        if (c < 0 || c > 1) {
            Refuse(path + ".colour", "components are numbers from 0 to 1");
        }
    }
    const bool sized = kind != "road" && kind != "track" && kind != "special";
    if (sized != entry.isMember("height") || (kind != "track" && kind != "road") != entry.isMember("footprint")) {
        Refuse(path, sized               ? "a " + kind + " wants \"footprint\" and \"height\""
                     : kind == "special" ? "a special piece wants its \"footprint\" and no \"height\""
                                         : "a " + kind + "'s size is fixed: no \"footprint\" or \"height\"");
    }
    if ((kind == "road") != entry.isMember("lanes")) {
        Refuse(path, kind == "road" ? "a road wants its \"lanes\"" : "only a road has \"lanes\"");
    }
    if ((kind == "special") != entry.isMember("chains") || (kind != "special" && entry.isMember("halfwidth"))) {
        Refuse(path, kind == "special" ? "a special piece wants its \"chains\""
                                       : "only a special piece has \"chains\" and \"halfwidth\"");
    }
    if (kind != "track" && entry.isMember("shape")) {
        Refuse(path + ".shape", "only a track piece takes its shape from another template");
    }
    if (kind == "ground" && entry.isMember("extra")) {
        Refuse(path + ".extra", "a ground has nothing more than its slab");
    }
    // A piece baked without a lightmap has no strips for the town to show.
    if (entry.isMember("lightmap") && (kind == "ground" || !entry["lightmap"].isBool())) {
        Refuse(path + ".lightmap",
               kind == "ground" ? "a ground has nothing more than its slab" : "expected true or false");
    }
    const bool lightmap = entry.get("lightmap", true).asBool();

    Model model;
    model.library = name.asString();
    const std::array<float, 4> flat{colour[0], colour[1], colour[2], 1.0f};
    if (kind == "ground") {
        model.materials.push_back({"flat", kFlatEffect, flat, {}});
    } else {
        model.materials.push_back(TownMaterial("flat", flat));
        model.materials.push_back(TownMaterial(
            "lightmap", {colour[0] * kLightmapShade, colour[1] * kLightmapShade, colour[2] * kLightmapShade, 1.0f}));
        model.materials.push_back(TownMaterial("outline", kOutlineColour));
    }
    const bool paved = kind == "road" || kind == "track" || kind == "special";
    if (paved) {
        model.materials.push_back(TownMaterial("deco_leaf", {0.2f, 0.55f, 0.22f, 1.0f}));
        model.materials.push_back(TownMaterial("deco_cone", {0.95f, 0.5f, 0.1f, 1.0f}));
        model.materials.push_back(TownMaterial("deco_stone", {0.55f, 0.55f, 0.52f, 1.0f}));
        model.materials.push_back(TownMaterial("deco_post", {0.95f, 0.95f, 0.92f, 1.0f}));
    }
    Node root;
    root.name = name.asString();
    Vector low{}, high{};
    float top = 0;
    if (sized || kind == "special") {
        const std::array<float, 2> footprint = Numbers<2>(entry["footprint"], path + ".footprint");
        for (const float side : footprint) {
            if (side < 1 || side != std::floor(side)) {
                Refuse(path + ".footprint", "expected whole tiles from 1");
            }
        }
        low = {-footprint[0] / 2, 0, -footprint[1] / 2};
        high = {footprint[0] / 2, 0, footprint[1] / 2};
    }
    if (sized) {
        const float height = Positive(entry["height"], path + ".height");
        const float centre = kind == "ground" ? -height / 2 : height / 2;
        top = kind == "ground" ? 0 : height;
        root.boxes.push_back({{high[0] - low[0], height, high[2] - low[2]}, {0, centre, 0}, "flat"});
        if (kind == "building") {
            const float front = low[2] - kEntranceReach;
            root.children.push_back(Marker("entrance_left", {-kEntranceSpread, 0, front}));
            root.children.push_back(Marker("entrance_right", {kEntranceSpread, 0, front}));
        }
    } else if (kind == "road") {
        low = {-kRoadSize / 2, 0, -kRoadSize / 2};
        high = {kRoadSize / 2, 0, kRoadSize / 2};
        root.boxes.push_back({{kRoadSize, kRoadThickness, kRoadSize}, {0, -kRoadThickness / 2, 0}, "flat"});
        const Json::Value& lanes = entry["lanes"];
        if (!lanes.isArray() || lanes.empty()) {
            Refuse(path + ".lanes", "expected one lane point at least");
        }
        // A null entry leaves its number out, as a model with a gap in its
        // lane numbering does (the town reads the points up to the gap).
        bool anyLane = false;
        for (Json::ArrayIndex i = 0; i < lanes.size(); ++i) {
            if (lanes[i].isNull()) {
                continue;
            }
            const std::string at = path + ".lanes[" + std::to_string(i) + "]";
            root.children.push_back(Marker("P" + std::to_string(i + 1), Numbers<3>(lanes[i], at)));
            anyLane = true;
        }
        if (!anyLane) {
            Refuse(path + ".lanes", "expected one lane point at least");
        }
    } else if (kind == "special") {
        root.boxes.push_back(
            {{high[0] - low[0], kTrackThickness, high[2] - low[2]}, {0, -kTrackThickness / 2, 0}, "flat"});
        const std::vector<std::vector<mktrack::LanePointTemplate>> chains = Chains(entry, path);
        for (size_t c = 0; c < chains.size(); ++c) {
            AddTriggers(root, chains[c], c == 0 ? "trigger_" : "trigger2_");
        }
    } else {
        // A piece of another surface (the dirt form of a template) has the
        // shape of the catalogue template it names.
        std::string shape = root.name;
        if (entry.isMember("shape")) {
            if (!entry["shape"].isString() || entry["shape"].asString().empty()) {
                Refuse(path + ".shape", "expected the name of a catalogue template");
            }
            shape = entry["shape"].asString();
        }
        const mktrack::Template* piece = catalogue ? catalogue->Find(shape) : nullptr;
        if (!piece) {
            Refuse(path, "the track catalogue has no template " + shape);
        }
        if (piece->lane.size() < 2) {
            Refuse(path, "the catalogue gives " + shape + " fewer than two lane points");
        }
        // The footprint's cells are centred on whole tiles of the frame.
        low = {1e9f, 0, 1e9f};
        high = {-1e9f, 0, -1e9f};
        for (const std::array<int, 2>& cell : piece->footprint) {
            low[0] = std::min(low[0], cell[0] - 0.5f);
            low[2] = std::min(low[2], cell[1] - 0.5f);
            high[0] = std::max(high[0], cell[0] + 0.5f);
            high[2] = std::max(high[2], cell[1] + 0.5f);
        }
        for (const std::array<int, 2>& cell : piece->footprint) {
            root.boxes.push_back({{1, kTrackThickness, 1},
                                  {static_cast<float>(cell[0]), -kTrackThickness / 2, static_cast<float>(cell[1])},
                                  "flat"});
        }
        AddTriggers(root, piece->lane, "trigger_");
    }
    if (kind != "ground") {
        if (lightmap) {
            AddLightmapNodes(root, low, high, top);
        }
        AddOutlineNode(root, low, high);
    }
    if (paved) {
        AddDecorationNodes(root, low, high);
    }
    root.children.insert(root.children.begin(), {Marker("dim_min", low), Marker("dim_max", high)});
    if (entry.isMember("extra")) {
        MergeExtra(model, root, entry["extra"], path + ".extra");
    }
    model.nodes.push_back(std::move(root));
    return model;
}

}  // namespace town_description

std::vector<std::pair<std::string, Model>> TownModels(const std::string& text, const std::string& source,
                                                      const std::string& cataloguePath)
{
    using namespace town_description;
    Json::CharReaderBuilder builder;
    builder["rejectDupKeys"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value description;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &description, &errors)) {
        throw Failure(source + ": not JSON: " + errors);
    }
    OnlyKeys(description, source, {"about", "pieces"});
    const Json::Value& pieces = description["pieces"];
    if (!pieces.isArray() || pieces.empty()) {
        Refuse(source + ".pieces", "expected one piece at least");
    }
    std::optional<mktrack::Catalogue> catalogue;
    std::vector<std::pair<std::string, Model>> models;
    std::set<std::string> names;
    std::set<std::array<float, 4>> colours;
    for (Json::ArrayIndex i = 0; i < pieces.size(); ++i) {
        const std::string path = source + ".pieces[" + std::to_string(i) + "]";
        if (pieces[i].isObject() && pieces[i]["kind"].asString() == "track" && !catalogue) {
            try {
                catalogue = mktrack::ReadCatalogue(cataloguePath);
            } catch (const mktrack::Failure& failure) {
                throw Failure(std::string("the track catalogue: ") + failure.what());
            }
        }
        Model model = TownModel(pieces[i], path, catalogue ? &*catalogue : nullptr);
        if (!names.insert(model.library).second) {
            Refuse(path, "two pieces are named " + model.library);
        }
        if (!colours.insert(model.materials.front().colour).second) {
            Refuse(path + ".colour", "another piece has this colour already: each piece has its own");
        }
        models.emplace_back(model.library, std::move(model));
    }
    return models;
}

}  // namespace modelkit
