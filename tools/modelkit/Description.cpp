// The JSON description of a model (README.md): every key is checked, and an
// unknown key or a value of the wrong kind is refused with its path.
#include <json/json.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <sstream>

#include "JsonFields.h"
#include "Modelkit.h"

namespace modelkit {

namespace {

using json::Number;
using json::Numbers;
using json::OnlyKeys;
using json::Refuse;

// Each nested read extends this path, so a refusal names the exact element: the third node of
// "car.json" is "car.json.nodes[2]", and its first box "car.json.nodes[2].boxes[0]".
std::string Item(const std::string& path, const char* key, Json::ArrayIndex index)
{
    return path + "." + key + "[" + std::to_string(index) + "]";
}

// An absent key gives an empty array, so callers loop over the result without a test of their own;
// a key that is present with null or another kind is refused. `value` must already be known to be
// an object, which the callers' OnlyKeys sees to, and must outlive the returned reference.
const Json::Value& ArrayAt(const Json::Value& value, const char* key, const std::string& path)
{
    // Static, because the function returns a reference to it.
    static const Json::Value kEmpty(Json::arrayValue);
    if (!value.isMember(key)) {
        return kEmpty;
    }
    const Json::Value& array = value[key];
    if (!array.isArray()) {
        Refuse(path + "." + key, "expected an array");
    }
    return array;
}

// For required texts: a missing key reads as null, which is no string, so it gets the same refusal
// as a wrong kind or "".
std::string Text(const Json::Value& value, const char* key, const std::string& path)
{
    const Json::Value& text = value[key];
    if (!text.isString() || text.asString().empty()) {
        Refuse(path + "." + key, "expected a text that is not empty");
    }
    return text.asString();
}

int32_t Milliseconds(const Json::Value& value, const char* key, const std::string& path)
{
    // A missing key reads as null and is refused too, so a time is always required. Both 250 and
    // 250.0 pass isInt, while 12.5 and anything above 2147483647 do not.
    const Json::Value& time = value[key];
    if (!time.isInt() || time.asInt() < 0) {
        Refuse(path + "." + key, "expected milliseconds, a whole number from 0");
    }
    return time.asInt();
}

// A vector under `key`, or `fallback` when the key is absent.
Vector VectorAt(const Json::Value& value, const char* key, const std::string& path, const Vector& fallback)
{
    return value.isMember(key) ? Numbers<3>(value[key], path + "." + key) : fallback;
}

// The caller passes the allowed keys because a skin's box carries "joint" besides the box's own.
// Size and material are required, the centre is optional.
Box ReadBox(const Json::Value& value, const std::string& path, std::initializer_list<const char*> keys)
{
    OnlyKeys(value, path, keys);
    Box box;
    box.size = Numbers<3>(value["size"], path + ".size");
    for (size_t i = 0; i < 3; ++i) {
        // The test sees the value after its conversion to float, so a side like 1e-60, which
        // rounds to 0, is refused as well.
        if (box.size[i] <= 0) {
            Refuse(path + ".size", "every side must be longer than 0");
        }
    }
    box.centre = VectorAt(value, "centre", path, box.centre);
    box.material = Text(value, "material", path);
    return box;
}

// Reads a node and then, by recursion, its whole subtree, keeping boxes, skin parts and children
// in the order of the description. Only the name is required.
Node ReadNode(const Json::Value& value, const std::string& path)
{
    OnlyKeys(value, path, {"name", "position", "rotation", "scale", "visible", "boxes", "skin", "children"});
    Node node;
    node.name = Text(value, "name", path);
    // The fields of the fresh node serve as fallbacks, so the defaults stay in the struct alone:
    // without "scale" a node keeps {1, 1, 1}.
    node.position = VectorAt(value, "position", path, node.position);
    node.rotation = VectorAt(value, "rotation", path, node.rotation);
    node.scale = VectorAt(value, "scale", path, node.scale);
    if (value.isMember("visible")) {
        if (!value["visible"].isBool()) {
            Refuse(path + ".visible", "expected true or false");
        }
        node.visible = value["visible"].asBool();
    }
    const Json::Value& boxes = ArrayAt(value, "boxes", path);
    for (Json::ArrayIndex i = 0; i < boxes.size(); ++i) {
        node.boxes.push_back(ReadBox(boxes[i], Item(path, "boxes", i), {"size", "centre", "material"}));
    }
    const Json::Value& skin = ArrayAt(value, "skin", path);
    for (Json::ArrayIndex i = 0; i < skin.size(); ++i) {
        const std::string at = Item(path, "skin", i);
        SkinBox part;
        // "joint" has to be listed here although ReadBox does not read it, or the key check inside
        // ReadBox would refuse every skin part.
        part.box = ReadBox(skin[i], at, {"joint", "size", "centre", "material"});
        // The joint is kept as text and not looked up: the node it names may stand further on in
        // the tree, not yet read.
        part.joint = Text(skin[i], "joint", at);
        node.skin.push_back(part);
    }
    const Json::Value& children = ArrayAt(value, "children", path);
    for (Json::ArrayIndex i = 0; i < children.size(); ++i) {
        node.children.push_back(ReadNode(children[i], Item(path, "children", i)));
    }
    return node;
}

// Name and length are required; tracks and events may be absent. Keys and events keep the order
// they are written in, as nothing is sorted here.
Clip ReadClip(const Json::Value& value, const std::string& path)
{
    OnlyKeys(value, path, {"name", "length", "tracks", "events"});
    Clip clip;
    clip.name = Text(value, "name", path);
    clip.length = Milliseconds(value, "length", path);
    const Json::Value& tracks = ArrayAt(value, "tracks", path);
    for (Json::ArrayIndex t = 0; t < tracks.size(); ++t) {
        const std::string at = Item(path, "tracks", t);
        OnlyKeys(tracks[t], at, {"node", "keys"});
        Track track;
        track.node = Text(tracks[t], "node", at);
        const Json::Value& keys = ArrayAt(tracks[t], "keys", at);
        for (Json::ArrayIndex k = 0; k < keys.size(); ++k) {
            const std::string keyAt = Item(at, "keys", k);
            OnlyKeys(keys[k], keyAt, {"time", "position", "rotation"});
            Key key;
            key.time = Milliseconds(keys[k], "time", keyAt);
            // An absent value leaves the optional empty, which differs from a key that sets {0, 0,
            // 0}.
            if (keys[k].isMember("position")) {
                key.position = Numbers<3>(keys[k]["position"], keyAt + ".position");
            }
            if (keys[k].isMember("rotation")) {
                key.rotation = Numbers<3>(keys[k]["rotation"], keyAt + ".rotation");
            }
            track.keys.push_back(key);
        }
        clip.tracks.push_back(track);
    }
    const Json::Value& events = ArrayAt(value, "events", path);
    for (Json::ArrayIndex e = 0; e < events.size(); ++e) {
        const std::string at = Item(path, "events", e);
        OnlyKeys(events[e], at, {"time", "names"});
        Event event;
        event.time = Milliseconds(events[e], "time", at);
        const Json::Value& names = ArrayAt(events[e], "names", at);
        for (Json::ArrayIndex n = 0; n < names.size(); ++n) {
            // Checked in place because Text looks a value up by key, and these are elements of an
            // array.
            if (!names[n].isString() || names[n].asString().empty()) {
                Refuse(Item(at, "names", n), "expected a text that is not empty");
            }
            event.names.push_back(names[n].asString());
        }
        // ArrayAt gives an empty array for a missing "names" too, so this one test covers both the
        // missing key and [].
        if (event.names.empty()) {
            Refuse(at + ".names", "an event needs at least one name");
        }
        clip.events.push_back(event);
    }
    return clip;
}

// Only the id and the node are required. Each other field keeps the struct's default when its key
// is absent, and ranges are checked just for the values that are read.
Particles ReadParticles(const Json::Value& value, const std::string& path)
{
    OnlyKeys(value, path, {"id", "node", "kind", "most", "rate", "life", "size", "speed", "direction", "interpolate"});
    Particles particles;
    particles.id = Text(value, "id", path);
    particles.node = Text(value, "node", path);
    if (value.isMember("kind")) {
        particles.kind = Text(value, "kind", path);
        if (particles.kind != "billboards" && particles.kind != "strips") {
            Refuse(path + ".kind", "expected \"billboards\" or \"strips\"");
        }
    }
    if (value.isMember("most")) {
        const Json::Value& most = value["most"];
        if (!most.isInt() || most.asInt() < 1) {
            Refuse(path + ".most", "expected a whole number from 1");
        }
        particles.most = most.asInt();
    }
    if (value.isMember("rate")) {
        particles.rate = Number(value["rate"], path + ".rate");
        // A rate of 0 is allowed, whereas a life of 0 is refused below.
        if (particles.rate < 0) {
            Refuse(path + ".rate", "expected a number from 0");
        }
    }
    if (value.isMember("life")) {
        particles.life = Number(value["life"], path + ".life");
        if (particles.life <= 0) {
            Refuse(path + ".life", "expected a number above 0");
        }
    }
    particles.size = VectorAt(value, "size", path, particles.size);
    if (value.isMember("speed")) {
        particles.speed = Number(value["speed"], path + ".speed");
    }
    particles.direction = VectorAt(value, "direction", path, particles.direction);
    if (value.isMember("interpolate")) {
        if (!value["interpolate"].isBool()) {
            Refuse(path + ".interpolate", "expected true or false");
        }
        particles.interpolate = value["interpolate"].asBool();
    }
    return particles;
}

// Limits are checked after the optional keys are read, on the values the camera ends up with,
// whether they come from the description or from the defaults.
Camera ReadCamera(const Json::Value& value, const std::string& path)
{
    OnlyKeys(value, path, {"id", "fov", "near", "far"});
    Camera camera;
    camera.id = Text(value, "id", path);
    if (value.isMember("fov")) {
        camera.fov = Number(value["fov"], path + ".fov");
    }
    // Radians: a wider or flat view is no perspective the engine can draw.
    if (camera.fov <= 0 || camera.fov >= 3.1415926f) {
        Refuse(path + ".fov", "expected radians above 0 and below pi");
    }
    if (value.isMember("near")) {
        camera.nearPlane = Number(value["near"], path + ".near");
    }
    if (value.isMember("far")) {
        camera.farPlane = Number(value["far"], path + ".far");
    }
    // The planes are judged as a pair, so giving one key can clash with the other's default: "far"
    // of 0.5 alone is refused against the default near plane of 1.
    if (camera.nearPlane <= 0 || camera.farPlane <= camera.nearPlane) {
        Refuse(path, "expected 0 < near < far");
    }
    return camera;
}

}  // namespace

// Any failure throws, so a caller never gets a half-read model. MergeExtra in the town code also
// calls this with a piece's "extra" written back to text, passing its path as `source`, so
// refusals inside it continue the piece's own path.
Model ParseModel(const std::string& text, const std::string& source)
{
    Json::CharReaderBuilder builder;
    // Without this the parser would quietly keep the last of two equal keys, and OnlyKeys could
    // not notice, since it sees the parsed object.
    builder["rejectDupKeys"] = true;
    builder["allowSpecialFloats"] = false;
    Json::Value root;
    std::string errors;
    std::istringstream stream(text);
    if (!Json::parseFromStream(builder, stream, &root, &errors)) {
        throw Failure(source + ": not JSON: " + errors);
    }
    // This also refuses a root that is not an object. An empty object passes and gives a model
    // with the default library name and nothing in it.
    OnlyKeys(root, source, {"library", "materials", "nodes", "clips", "particles", "cameras"});
    Model model;
    if (root.isMember("library")) {
        model.library = Text(root, "library", source);
    }
    const Json::Value& materials = ArrayAt(root, "materials", source);
    for (Json::ArrayIndex i = 0; i < materials.size(); ++i) {
        const std::string at = Item(source, "materials", i);
        OnlyKeys(materials[i], at, {"id", "effect", "file", "colour"});
        Material material;
        material.id = Text(materials[i], "id", at);
        material.effect = Text(materials[i], "effect", at);
        if (materials[i].isMember("file")) {
            material.file = Text(materials[i], "file", at);
        }
        // Here the colour needs all four numbers, alpha included; left out, it stays {1, 1, 1, 1}.
        if (materials[i].isMember("colour")) {
            material.colour = Numbers<4>(materials[i]["colour"], at + ".colour");
        }
        model.materials.push_back(material);
    }
    const Json::Value& nodes = ArrayAt(root, "nodes", source);
    for (Json::ArrayIndex i = 0; i < nodes.size(); ++i) {
        model.nodes.push_back(ReadNode(nodes[i], Item(source, "nodes", i)));
    }
    const Json::Value& clips = ArrayAt(root, "clips", source);
    for (Json::ArrayIndex i = 0; i < clips.size(); ++i) {
        model.clips.push_back(ReadClip(clips[i], Item(source, "clips", i)));
    }
    const Json::Value& particles = ArrayAt(root, "particles", source);
    for (Json::ArrayIndex i = 0; i < particles.size(); ++i) {
        model.particles.push_back(ReadParticles(particles[i], Item(source, "particles", i)));
    }
    const Json::Value& cameras = ArrayAt(root, "cameras", source);
    for (Json::ArrayIndex i = 0; i < cameras.size(); ++i) {
        model.cameras.push_back(ReadCamera(cameras[i], Item(source, "cameras", i)));
    }
    return model;
}

namespace meshless {

// Recurses through the children, so meshes go at every depth while names, transforms and
// visibility stay for the clips to act on.
void DropNodeMeshes(std::vector<Node>& nodes)
{
    for (Node& node : nodes) {
        node.boxes.clear();
        node.skin.clear();
        DropNodeMeshes(node.children);
    }
}

}  // namespace meshless

// Materials can go because no box is left to name one. SetMaterialColour must run before this, as
// afterwards it finds no material and throws.
void DropMeshes(Model& model)
{
    meshless::DropNodeMeshes(model.nodes);
    model.materials.clear();
}

void DropEvents(Model& model)
{
    for (Clip& clip : model.clips) {
        clip.events.clear();
    }
}

// The whole text is checked before the model is touched, so a refused assignment changes nothing.
// For example "paint=1,0.5,0" gives the id "paint" and the colour {1, 0.5, 0, 1}.
void SetMaterialColour(Model& model, const std::string& assignment)
{
    // The split is at the first equals sign, so an id that contains one cannot be addressed; a
    // sign at position 0 means an empty id.
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0) {
        throw Failure("--colour " + assignment + ": expected MATERIAL=R,G,B or MATERIAL=R,G,B,A");
    }
    const std::string id = assignment.substr(0, equals);
    // The alpha of 1 set here is what remains when only three components are given.
    std::array<float, 4> colour{1, 1, 1, 1};
    std::istringstream values(assignment.substr(equals + 1));
    // A new stream takes the global locale, which may use a decimal comma; the classic one reads
    // "0.5" the same everywhere. The stream for each part needs it as well.
    values.imbue(std::locale::classic());
    size_t count = 0;
    for (std::string part; std::getline(values, part, ',');) {
        std::istringstream number(part);
        number.imbue(std::locale::classic());
        float value = 0;
        // The count is tested first, so a fifth part is refused before it could be written past
        // the end of `colour`. Reading must also use up the part: "0.5x" stops at the x without
        // reaching the end and is refused, as is the empty part in "1,,0".
        if (count == 4 || !(number >> value) || !number.eof() || value < 0 || value > 1) {
            throw Failure("--colour " + assignment + ": components are 3 or 4 numbers from 0 to 1");
        }
        colour[count++] = value;
    }
    // Catches too few parts, including none at all, as in "paint=".
    if (count < 3) {
        throw Failure("--colour " + assignment + ": components are 3 or 4 numbers from 0 to 1");
    }
    // Only the first material with this id is changed.
    for (Material& material : model.materials) {
        if (material.id == id) {
            material.colour = colour;
            return;
        }
    }
    throw Failure("--colour " + assignment + ": the model has no material " + id);
}

}  // namespace modelkit
