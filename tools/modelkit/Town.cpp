// The town's placeable models: one description lists every template the
// starting layouts place, and each becomes a flat-coloured box model with
// the nodes the town reads from it. Track pieces take their footprint and
// lane points from the track writer's catalogue, read by its own reader.
#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "JsonFields.h"
#include "Mktrack.h"
#include "Modelkit.h"

namespace modelkit {

namespace town_description {

using json::Number;
using json::Numbers;
using json::OnlyKeys;
using json::Refuse;

// The one effect every town box draws with: a flat colour.
constexpr const char* kFlatEffect = "Unlit Non Textured";
// Town road pieces cover 2 x 2 tiles whatever their shape.
constexpr float kRoadSize = 2.0f;
constexpr float kRoadThickness = 0.05f;
constexpr float kTrackThickness = 0.05f;
// The entrances stand half a tile in front of a building's front (-z) edge,
// over the road it faces, half a tile either side of its middle.
constexpr float kEntranceReach = 0.5f;
constexpr float kEntranceSpread = 0.5f;

// A "ground" is a flat slab whose top is the ground plane: the placement
// grids and the maps' backgrounds.
const char* const kKinds[] = {"building", "slot", "decoration", "prop", "road", "track", "ground"};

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
void AddTriggers(Node& root, const mktrack::Template& piece)
{
    const size_t count = piece.lane.size();
    for (size_t i = 0; i < count; ++i) {
        const mktrack::LanePointTemplate& point = piece.lane[i];
        char number[24];
        std::snprintf(number, sizeof number, "%03zu", i);
        const std::string name = i == 0           ? "trigger_start"
                                 : i + 1 == count ? "trigger_end"
                                                  : "trigger_" + std::string(number);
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

// One town model: its root node named after the template, holding the box
// and the marker nodes.
Model TownModel(const Json::Value& entry, const std::string& path, const mktrack::Catalogue* catalogue)
{
    OnlyKeys(entry, path, {"name", "kind", "colour", "footprint", "height", "lanes", "shape"});
    const Json::Value& name = entry["name"];
    if (!name.isString() || name.asString().empty() || name.asString().size() > 63) {
        Refuse(path + ".name", "expected a template name of 1 to 63 characters");
    }
    const std::string kind = entry["kind"].asString();
    if (std::none_of(std::begin(kKinds), std::end(kKinds), [&](const char* k) { return kind == k; })) {
        Refuse(path + ".kind", "expected building, slot, decoration, prop, road, track or ground");
    }
    const std::array<float, 3> colour = Numbers<3>(entry["colour"], path + ".colour");
    for (const float c : colour) {
        if (c < 0 || c > 1) {
            Refuse(path + ".colour", "components are numbers from 0 to 1");
        }
    }
    const bool sized = kind != "road" && kind != "track";
    if (sized != entry.isMember("footprint") || sized != entry.isMember("height")) {
        Refuse(path, sized ? "a " + kind + " wants \"footprint\" and \"height\""
                           : "a " + kind + "'s size is fixed: no \"footprint\" or \"height\"");
    }
    if ((kind == "road") != entry.isMember("lanes")) {
        Refuse(path, kind == "road" ? "a road wants its \"lanes\"" : "only a road has \"lanes\"");
    }
    if (kind != "track" && entry.isMember("shape")) {
        Refuse(path + ".shape", "only a track piece takes its shape from another template");
    }

    Model model;
    model.library = name.asString();
    model.materials.push_back({"flat", kFlatEffect, {colour[0], colour[1], colour[2], 1.0f}, {}});
    Node root;
    root.name = name.asString();
    Vector low{}, high{};
    if (sized) {
        const std::array<float, 2> footprint = Numbers<2>(entry["footprint"], path + ".footprint");
        for (const float side : footprint) {
            if (side < 1 || side != std::floor(side)) {
                Refuse(path + ".footprint", "expected whole tiles from 1");
            }
        }
        const float height = Positive(entry["height"], path + ".height");
        low = {-footprint[0] / 2, 0, -footprint[1] / 2};
        high = {footprint[0] / 2, 0, footprint[1] / 2};
        const float centre = kind == "ground" ? -height / 2 : height / 2;
        root.boxes.push_back({{footprint[0], height, footprint[1]}, {0, centre, 0}, "flat"});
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
        for (Json::ArrayIndex i = 0; i < lanes.size(); ++i) {
            const std::string at = path + ".lanes[" + std::to_string(i) + "]";
            root.children.push_back(Marker("P" + std::to_string(i + 1), Numbers<3>(lanes[i], at)));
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
        AddTriggers(root, *piece);
    }
    root.children.insert(root.children.begin(), {Marker("dim_min", low), Marker("dim_max", high)});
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
