/*
 * Turns a JSON description of a scene into a Scene value, refusing input whose shape it does not
 * expect. Text is parsed first, then the root object is read list by list, each reader descending
 * into nested objects and returning a filled value. Every reader is handed or builds a path such
 * as scene.effects[2], so an error names the spot it came from. Small shared helpers check types
 * and ranges and supply defaults for missing keys. The first failed check throws, so no partly
 * read scene reaches the caller. Effects must be read before materials, because a material can
 * name an effect that is looked up in the list already built.
 */
#include "bdae/SceneJson.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <stdexcept>
#include <type_traits>

#include <json/json.h>

namespace bdae {

namespace {

// Being noreturn lets the readers treat code after a failed check as unreachable, so a value is
// converted only once its check has passed. The exception leaves through all nested readers at
// once.
[[noreturn]] void refuse(const std::string& path, const std::string& why)
{
    throw std::runtime_error(path + ": " + why);
}

// Compares each member name by content with the list the caller allows. A misspelt optional key
// would otherwise pass as a missing one and quietly take its default. A reader that starts using a
// new key must also add it to its list here, or the key is refused.
void onlyKeys(const Json::Value& object, const std::string& path, std::initializer_list<const char*> keys)
{
    // This check also protects the reads that follow: looking up a member by name in a JsonCpp
    // value that is, say, a number or an array is an error in itself, without the path in its
    // message.
    if (!object.isObject()) {
        refuse(path, "expected an object");
    }
    for (const std::string& name : object.getMemberNames()) {
        if (std::none_of(keys.begin(), keys.end(), [&](const char* key) { return name == key; })) {
            refuse(path, "unknown key \"" + name + "\"");
        }
    }
}

// Treats a missing key as an empty array, so callers can loop over the result without testing for
// the key. The returned reference points either into the given object or at the shared empty
// value, so it must not outlive the JSON it came from.
const Json::Value& arrayAt(const Json::Value& object, const char* key, const std::string& path)
{
    // Static because the function returns a reference; a local value would be gone by the time the
    // caller used it.
    static const Json::Value empty(Json::arrayValue);
    if (!object.isMember(key)) {
        return empty;
    }
    const Json::Value& value = object[key];
    if (!value.isArray()) {
        refuse(path + "." + key, "expected an array");
    }
    return value;
}

// Yields an empty string for a missing key, so the result alone cannot tell a missing key from one
// set to an empty string. Callers that need the difference, as for "storage" or "version", test
// isMember first.
std::string text(const Json::Value& object, const char* key, const std::string& path)
{
    if (!object.isMember(key)) {
        return {};
    }
    if (!object[key].isString()) {
        refuse(path + "." + key, "expected a string");
    }
    return object[key].asString();
}

template <typename T>
T number(const Json::Value& object, const char* key, const std::string& path, T fallback)
{
    // A missing key gives the caller's fallback, with no range check on it. Passing the field's
    // current value, as the camera reader does, therefore keeps that field's own default.
    if (!object.isMember(key)) {
        return fallback;
    }
    const Json::Value& value = object[key];
    // The floating-point test has to come first: std::is_signed_v is also true for float, so in
    // the other order a value such as 0.5 would meet the integer check and be refused.
    if constexpr (std::is_floating_point_v<T>) {
        if (!value.isNumeric()) {
            refuse(path + "." + key, "expected a number");
        }
        return static_cast<T>(value.asDouble());
    } else if constexpr (std::is_signed_v<T>) {
        // isInt checks range as well as kind, so 2147483647 is accepted for a signed field and
        // 2147483648 is refused before asInt is called on it.
        if (!value.isInt()) {
            refuse(path + "." + key, "expected a 32-bit integer");
        }
        return static_cast<T>(value.asInt());
    } else {
        if (!value.isUInt()) {
            refuse(path + "." + key, "expected an unsigned 32-bit integer");
        }
        return static_cast<T>(value.asUInt());
    }
}

// Fills a fixed-size array in place, with N and T deduced from the field that is passed. A missing
// key leaves the field as it was, so defaults survive; a key that is present must give exactly N
// entries, as a shorter list is not padded.
template <size_t N, typename T>
void vector(const Json::Value& object, const char* key, const std::string& path, std::array<T, N>& out)
{
    if (!object.isMember(key)) {
        return;
    }
    const Json::Value& value = object[key];
    if (!value.isArray() || value.size() != N) {
        refuse(path + "." + key, "expected an array of " + std::to_string(N) + " numbers");
    }
    for (Json::ArrayIndex i = 0; i < N; ++i) {
        if constexpr (std::is_integral_v<T>) {
            // The limit is that of the element type: with 8-bit elements 255 is stored and 256 is
            // refused, where the cast below would have wrapped it to 0. Negative numbers already
            // fail isUInt.
            if (!value[i].isUInt() || value[i].asUInt() > std::numeric_limits<T>::max()) {
                refuse(path + "." + key, "expected an array of " + std::to_string(N) + " small integers");
            }
            out[i] = static_cast<T>(value[i].asUInt());
        } else {
            if (!value[i].isNumeric()) {
                refuse(path + "." + key, "expected an array of " + std::to_string(N) + " numbers");
            }
            out[i] = static_cast<T>(value[i].asDouble());
        }
    }
}

// Builds the path of one array element: "scene.effects[2]", "parameters" and 0 give
// "scene.effects[2].parameters[0]". The index counts from zero, as in the resulting vectors.
std::string item(const std::string& path, const char* key, Json::ArrayIndex i)
{
    return path + "." + key + "[" + std::to_string(i) + "]";
}

// Declared ahead because nodes and instances contain each other: readInstance calls readNode for
// its level nodes, and readNode calls readInstance for its instances.
Node readNode(const Json::Value& json, const std::string& path);

// Reads one instance and, by recursion, everything below it: "segments" and "levels" hold further
// instances, "levelNode" and "levelNodes" hold nodes. Each nested call gets a longer path, so an
// error deep in the tree still shows the whole way down to it.
Instance readInstance(const Json::Value& json, const std::string& at)
{
    onlyKeys(json, at,
             {"type", "file", "ref", "layer", "visible", "materials", "index", "segments", "levelNode", "levelNodes",
              "levels"});
    Instance instance;
    instance.type = number<int32_t>(json, "type", at, 0);
    instance.file = text(json, "file", at);
    instance.ref = text(json, "ref", at);
    instance.layer = number<int32_t>(json, "layer", at, 0);
    // The flag is touched only when the key is given, so a missing "visible" keeps the default
    // that Instance sets for itself.
    if (json.isMember("visible")) {
        if (!json["visible"].isBool()) {
            refuse(at + ".visible", "expected true or false");
        }
        instance.visible = json["visible"].asBool();
    }
    const Json::Value& materials = arrayAt(json, "materials", at);
    for (Json::ArrayIndex i = 0; i < materials.size(); ++i) {
        // Only the 32-bit integer range is checked here, so negative values are accepted. Order
        // and repeats are kept as written.
        if (!materials[i].isInt()) {
            refuse(item(at, "materials", i), "expected a material index");
        }
        instance.materials.push_back(materials[i].asInt());
    }
    instance.index = number<int32_t>(json, "index", at, 0);
    const Json::Value& segments = arrayAt(json, "segments", at);
    for (Json::ArrayIndex i = 0; i < segments.size(); ++i) {
        instance.segments.push_back(readInstance(segments[i], item(at, "segments", i)));
    }
    // "levelNode" is a single object, not an array, yet it is stored in a vector, which thus ends
    // up with no entry or exactly one. The separate key "levelNodes" takes a list.
    if (json.isMember("levelNode")) {
        instance.levelNode.push_back(readNode(json["levelNode"], at + ".levelNode"));
    }
    const Json::Value& levelNodes = arrayAt(json, "levelNodes", at);
    for (Json::ArrayIndex i = 0; i < levelNodes.size(); ++i) {
        instance.levelNodes.push_back(readNode(levelNodes[i], item(at, "levelNodes", i)));
    }
    const Json::Value& levels = arrayAt(json, "levels", at);
    for (Json::ArrayIndex i = 0; i < levels.size(); ++i) {
        instance.levels.push_back(readInstance(levels[i], item(at, "levels", i)));
    }
    return instance;
}

// Reads one node and its whole subtree depth first: children come back complete before they are
// appended, and sibling order follows the JSON. Position, rotation and scale keep the defaults of
// Node when their keys are missing.
Node readNode(const Json::Value& json, const std::string& path)
{
    onlyKeys(json, path, {"id", "name", "position", "rotation", "scale", "visible", "children", "instances"});
    Node node;
    node.id = text(json, "id", path);
    node.name = text(json, "name", path);
    vector(json, "position", path, node.position);
    vector(json, "rotation", path, node.rotation);
    vector(json, "scale", path, node.scale);
    if (json.isMember("visible")) {
        if (!json["visible"].isBool()) {
            refuse(path + ".visible", "expected true or false");
        }
        node.visible = json["visible"].asBool();
    }
    const Json::Value& children = arrayAt(json, "children", path);
    for (Json::ArrayIndex i = 0; i < children.size(); ++i) {
        node.children.push_back(readNode(children[i], item(path, "children", i)));
    }
    const Json::Value& instances = arrayAt(json, "instances", path);
    for (Json::ArrayIndex i = 0; i < instances.size(); ++i) {
        node.instances.push_back(readInstance(instances[i], item(path, "instances", i)));
    }
    return node;
}

template <typename T, typename Read>
std::vector<T> readAll(const Json::Value& json, const char* key, Read read)
{
    // Serves the top-level lists only, since the path root "scene" is fixed here. T is named by
    // the caller, while the reader can be a lambda or a plain function taking the element and its
    // path. Elements keep their JSON order, so a position in the result equals the index in the
    // JSON; the effect lookup for materials depends on that.
    std::vector<T> out;
    const Json::Value& values = arrayAt(json, key, "scene");
    for (Json::ArrayIndex i = 0; i < values.size(); ++i) {
        out.push_back(read(values[i], item("scene", key, i)));
    }
    return out;
}

// Takes the array itself rather than its parent and key, so the caller must already have checked
// it, which the callers here do through arrayAt. The path is passed separately just for the error
// text.
std::vector<std::string> strings(const Json::Value& values, const std::string& path)
{
    std::vector<std::string> out;
    for (Json::ArrayIndex i = 0; i < values.size(); ++i) {
        if (!values[i].isString()) {
            refuse(path + "[" + std::to_string(i) + "]", "expected a string");
        }
        out.push_back(values[i].asString());
    }
    return out;
}

// Reads the numbers as doubles and narrows them to float, so digits beyond float precision are
// lost. A missing key gives an empty vector.
std::vector<float> floats(const Json::Value& json, const char* key, const std::string& path)
{
    std::vector<float> out;
    const Json::Value& values = arrayAt(json, key, path);
    for (Json::ArrayIndex i = 0; i < values.size(); ++i) {
        if (!values[i].isNumeric()) {
            refuse(item(path, key, i), "expected a number");
        }
        out.push_back(static_cast<float>(values[i].asDouble()));
    }
    return out;
}

Animation readAnimation(const Json::Value& json)
{
    // The path is a constant because a scene has at most one animation, read from its "animation"
    // key.
    const std::string path = "scene.animation";
    onlyKeys(json, path, {"channels", "storage", "blocks", "targets", "range", "clips", "streamed"});
    Animation animation;
    animation.channels = strings(arrayAt(json, "channels", path), path + ".channels");
    // The key is tested first because text would return an empty string when it is missing, and
    // that matches none of the three names. A missing key thus means inline, while an explicit
    // empty string is refused.
    const std::string storage = json.isMember("storage") ? text(json, "storage", path) : "inline";
    if (storage == "inline") {
        animation.storage = BlockStorage::Inline;
    } else if (storage == "stored") {
        animation.storage = BlockStorage::Stored;
    } else if (storage == "packed") {
        animation.storage = BlockStorage::Packed;
    } else {
        refuse(path + ".storage", "expected \"inline\", \"stored\" or \"packed\"");
    }
    const Json::Value& blocks = arrayAt(json, "blocks", path);
    for (Json::ArrayIndex i = 0; i < blocks.size(); ++i) {
        const std::string at = item(path, "blocks", i);
        onlyKeys(blocks[i], at, {"start", "end", "words"});
        KeyBlock block;
        block.start = number<int32_t>(blocks[i], "start", at, 0);
        block.end = number<int32_t>(blocks[i], "end", at, 0);
        const Json::Value& words = arrayAt(blocks[i], "words", at);
        for (Json::ArrayIndex w = 0; w < words.size(); ++w) {
            if (!words[w].isUInt()) {
                refuse(item(at, "words", w), "expected an unsigned 32-bit integer");
            }
            block.words.push_back(words[w].asUInt());
        }
        // Leaving "words" out is refused here as well, because arrayAt turns the missing key into
        // an empty array.
        if (block.words.empty()) {
            refuse(at + ".words", "a block holds at least one word");
        }
        animation.blocks.push_back(block);
    }
    if (json.isMember("targets")) {
        const Json::Value& targets = arrayAt(json, "targets", path);
        for (Json::ArrayIndex i = 0; i < targets.size(); ++i) {
            const std::string at = item(path, "targets", i);
            onlyKeys(targets[i], at, {"type", "subIndex", "parameter"});
            ChannelTarget target;
            // A target that gives no "type" gets 1, not 0 as most other integer fields do;
            // "subIndex" falls back to 0.
            target.type = number<int32_t>(targets[i], "type", at, 1);
            target.subIndex = number<uint32_t>(targets[i], "subIndex", at, 0);
            target.parameter = targets[i].isMember("parameter") ? text(targets[i], "parameter", at) : "";
            animation.targets.push_back(target);
        }
    }
    // Once "range" is present, both ends are overwritten, and an end that is not given becomes 0.
    // Without the key the range keeps the defaults of Animation.
    if (json.isMember("range")) {
        const std::string at = path + ".range";
        onlyKeys(json["range"], at, {"start", "end"});
        animation.range.start = number<int32_t>(json["range"], "start", at, 0);
        animation.range.end = number<int32_t>(json["range"], "end", at, 0);
    }
    if (json.isMember("clips")) {
        const Json::Value& clips = arrayAt(json, "clips", path);
        for (Json::ArrayIndex i = 0; i < clips.size(); ++i) {
            const std::string at = item(path, "clips", i);
            onlyKeys(clips[i], at, {"name", "start", "end"});
            AnimationClipRange clip;
            clip.name = clips[i].isMember("name") ? text(clips[i], "name", at) : "";
            clip.start = number<int32_t>(clips[i], "start", at, 0);
            clip.end = number<int32_t>(clips[i], "end", at, 0);
            animation.clips.push_back(clip);
        }
    }
    if (json.isMember("streamed")) {
        animation.streamed = json["streamed"].asBool();
    }
    return animation;
}

// One packed render-state field: true or false for flags, else an unsigned
// integer that fits the field's bits.
template <typename T>
T renderStateValue(const Json::Value& value, const std::string& at, unsigned bits)
{
    // T comes from the type column of the field list, so the choice between flag and number is
    // made when compiling. A flag given as 0 or 1 is refused, and so is true or false for a
    // numeric field.
    if constexpr (std::is_same_v<T, bool>) {
        if (!value.isBool()) {
            refuse(at, "expected true or false");
        }
        return value.asBool();
    } else {
        // The limit is one past the largest value the field can hold: for 3 bits, 1u << 3 is 8, so
        // 7 passes and 8 is refused. Without the check, a larger value could not be stored whole
        // in the packed field.
        if (!value.isUInt() || value.asUInt() >= (1u << bits)) {
            refuse(at, "expected an unsigned integer of " + std::to_string(bits) + " bits");
        }
        return static_cast<T>(value.asUInt());
    }
}

// Render-state fields by their own names: booleans as true or false, the
// other packed fields as unsigned integers that fit their bits, the five
// floats as numbers. Fields not given keep the state's defaults.
tessel::video::SRenderState readRenderState(const Json::Value& json, const std::string& path)
{
    using namespace tessel::video;
    using tessel::u8;
    SRenderState state;
    // The key list is not a literal one here, so onlyKeys is not used; the object check and the
    // refusal of unknown keys are done by this function itself.
    if (!json.isObject()) {
        refuse(path, "expected an object");
    }
    for (const std::string& key : json.getMemberNames()) {
        const std::string at = path + "." + key;
        const Json::Value& value = json[key];
        // Stays false unless one of the packed fields or one of the five floats claims the key;
        // the test at the end of the loop then refuses it.
        bool known = false;
// Expands to one if block per entry of the field list. The entry's name serves both as the JSON
// key and as the tail of the setter, so a field added to the list becomes readable without a
// change here. The word and shift columns are not needed, as the setter takes the plain value.
#define BDAE_JSON_RENDER_STATE_FIELD(name, type, word, shift, bits) \
    if (key == #name) {                                             \
        known = true;                                               \
        state.set##name(renderStateValue<type>(value, at, bits));   \
    }
        TESSEL_RENDER_STATE_FIELDS(BDAE_JSON_RENDER_STATE_FIELD)
#undef BDAE_JSON_RENDER_STATE_FIELD
        const std::pair<const char*, float*> floatFields[] = {{"LineWidth", &state.LineWidth},
                                                              {"PointSize", &state.PointSize},
                                                              {"PolygonOffsetFactor", &state.PolygonOffsetFactor},
                                                              {"PolygonOffsetUnits", &state.PolygonOffsetUnits},
                                                              {"SampleCoverageValue", &state.SampleCoverageValue}};
        // The table holds pointers into the local state, so writing through the pointer sets the
        // member directly. The comparison is between a std::string and a C string, hence by
        // content.
        for (const auto& [name, field] : floatFields) {
            if (key == name) {
                known = true;
                if (!value.isNumeric()) {
                    refuse(at, "expected a number");
                }
                *field = static_cast<float>(value.asDouble());
            }
        }
        if (!known) {
            refuse(path, "unknown key \"" + key + "\"");
        }
    }
    // The state is returned as a whole, so a pass that gives two keys gets those two values and
    // the defaults for all the rest.
    return state;
}

EffectStage readEffectStage(const Json::Value& json, const std::string& path)
{
    onlyKeys(json, path, {"file", "defines", "bindings", "globals"});
    // "defines" is one string here, unlike in a modifier stage, where it is an array of pairs.
    EffectStage stage;
    stage.file = text(json, "file", path);
    stage.defines = text(json, "defines", path);
    const Json::Value& bindings = arrayAt(json, "bindings", path);
    for (Json::ArrayIndex i = 0; i < bindings.size(); ++i) {
        const std::string at = item(path, "bindings", i);
        onlyKeys(bindings[i], at, {"symbol", "parameter"});
        const auto parameter = number<uint32_t>(bindings[i], "parameter", at, 0);
        // The index is read as 32 bits and checked before it is narrowed: 65535 is kept, while
        // 65536 would become 0 in a uint16_t and bind the symbol to a different parameter.
        if (parameter > 0xFFFF) {
            refuse(at + ".parameter", "expected a parameter index below 65536");
        }
        stage.bindings.push_back({text(bindings[i], "symbol", at), static_cast<uint16_t>(parameter)});
    }
    const Json::Value& globals = arrayAt(json, "globals", path);
    for (Json::ArrayIndex i = 0; i < globals.size(); ++i) {
        const std::string at = item(path, "globals", i);
        onlyKeys(globals[i], at, {"symbol", "id"});
        stage.globals.push_back({text(globals[i], "symbol", at), number<uint32_t>(globals[i], "id", at, 0)});
    }
    return stage;
}

// One stage of a technique modifier: another shader file, its definitions
// as [name, value] pairs in order, and whether the pass's own define text
// is dropped.
ModifierStage readModifierStage(const Json::Value& json, const std::string& path)
{
    onlyKeys(json, path, {"file", "defines", "dropDefines"});
    ModifierStage stage;
    stage.file = text(json, "file", path);
    const Json::Value& defines = arrayAt(json, "defines", path);
    for (Json::ArrayIndex i = 0; i < defines.size(); ++i) {
        const Json::Value& define = defines[i];
        // The size is tested before the elements, so the two index reads only happen on an array
        // that has both. Anything else, such as a bare name without a value, is refused with the
        // index of the offending pair.
        if (!define.isArray() || define.size() != 2 || !define[0].isString() || !define[1].isString()) {
            refuse(item(path, "defines", i), "expected [name, value]");
        }
        stage.defines.emplace_back(define[0].asString(), define[1].asString());
    }
    if (json.isMember("dropDefines")) {
        if (!json["dropDefines"].isBool()) {
            refuse(path + ".dropDefines", "expected true or false");
        }
        stage.dropDefines = json["dropDefines"].asBool();
    }
    return stage;
}

// A modifier record (the keys besides `extraKey`, which the caller reads):
// its two stages and the render-state override record as stored bytes.
Modifier readModifier(const Json::Value& json, const std::string& path, const char* extraKey)
{
    // The extra key is only allowed here, not read. Modifiers pass "name" and combinations pass
    // "mask", so each kind refuses the key that belongs to the other.
    onlyKeys(json, path, {extraKey, "vertex", "fragment", "overrides"});
    Modifier modifier;
    if (json.isMember("vertex")) {
        modifier.vertex = readModifierStage(json["vertex"], path + ".vertex");
    }
    if (json.isMember("fragment")) {
        modifier.fragment = readModifierStage(json["fragment"], path + ".fragment");
    }
    if (json.isMember("overrides")) {
        const Json::Value& bytes = arrayAt(json, "overrides", path);
        // A given list replaces the default bytes of Modifier instead of adding to them. An empty
        // array therefore leaves no bytes at all, while omitting the key keeps the default.
        modifier.overrides.clear();
        for (Json::ArrayIndex i = 0; i < bytes.size(); ++i) {
            if (!bytes[i].isUInt() || bytes[i].asUInt() > 0xFF) {
                refuse(item(path, "overrides", i), "expected a byte");
            }
            modifier.overrides.push_back(static_cast<uint8_t>(bytes[i].asUInt()));
        }
    }
    return modifier;
}

// An effect: its parameters (values as "floats" or as raw "words"), its
// techniques of passes with their two stages and render state, its
// technique map, and its technique modifiers (one per bit, named) with the
// records of their combinations (by mask).
Effect readEffect(const Json::Value& json, const std::string& path)
{
    onlyKeys(json, path, {"id", "closeValue", "parameters", "techniques", "techniqueMap", "modifiers", "combinations"});
    Effect effect(text(json, "id", path));
    const auto closeValue = number<uint32_t>(json, "closeValue", path, 0);
    // Read wide and checked before narrowing, so 256 is refused instead of being stored as 0. The
    // technique's "closeValue" below works the same way with a limit of 65535.
    if (closeValue > 0xFF) {
        refuse(path + ".closeValue", "expected a byte");
    }
    effect.closeValue = static_cast<uint8_t>(closeValue);
    const Json::Value& parameters = arrayAt(json, "parameters", path);
    for (Json::ArrayIndex i = 0; i < parameters.size(); ++i) {
        const std::string at = item(path, "parameters", i);
        const Json::Value& p = parameters[i];
        onlyKeys(p, at, {"name", "colladaType", "engineType", "dimensions", "elementCount", "floats", "words"});
        // Both forms end up in the same list of 32-bit words. With both present, the words would
        // simply be appended after the floats, so the choice is forced here. Giving neither is
        // allowed and leaves the list empty.
        if (p.isMember("floats") && p.isMember("words")) {
            refuse(at, "give \"floats\" or \"words\", not both");
        }
        EffectParameter parameter;
        parameter.name = text(p, "name", at);
        parameter.colladaType = number<int32_t>(p, "colladaType", at, 0);
        parameter.engineType = number<int32_t>(p, "engineType", at, 0);
        parameter.dimensions = number<int32_t>(p, "dimensions", at, 1);
        parameter.elementCount = number<uint32_t>(p, "elementCount", at, 1);
        // Each float is stored as its bit pattern, not converted to an integer: 1.0 becomes
        // 0x3F800000. memcpy copies the bits without breaking the aliasing rules, which a pointer
        // cast would do.
        for (float value : floats(p, "floats", at)) {
            uint32_t bits = 0;
            std::memcpy(&bits, &value, 4);
            parameter.values.push_back(bits);
        }
        // When "floats" was given, "words" is missing and this loop runs zero times, so no branch
        // is needed between the two forms.
        const Json::Value& words = arrayAt(p, "words", at);
        for (Json::ArrayIndex w = 0; w < words.size(); ++w) {
            if (!words[w].isUInt()) {
                refuse(item(at, "words", w), "expected an unsigned 32-bit integer");
            }
            parameter.values.push_back(words[w].asUInt());
        }
        effect.parameters.push_back(parameter);
    }
    const Json::Value& techniques = arrayAt(json, "techniques", path);
    for (Json::ArrayIndex t = 0; t < techniques.size(); ++t) {
        const std::string at = item(path, "techniques", t);
        onlyKeys(techniques[t], at, {"name", "closeValue", "passes"});
        EffectTechnique technique;
        technique.name = text(techniques[t], "name", at);
        const auto value = number<uint32_t>(techniques[t], "closeValue", at, 0);
        if (value > 0xFFFF) {
            refuse(at + ".closeValue", "expected a 16-bit value");
        }
        technique.closeValue = static_cast<uint16_t>(value);
        const Json::Value& passes = arrayAt(techniques[t], "passes", at);
        for (Json::ArrayIndex i = 0; i < passes.size(); ++i) {
            const std::string passPath = item(at, "passes", i);
            onlyKeys(passes[i], passPath, {"vertex", "fragment", "renderState"});
            EffectPass pass;
            // A stage that is not given stays as EffectPass creates it, and the same holds for the
            // render state.
            if (passes[i].isMember("vertex")) {
                pass.vertex = readEffectStage(passes[i]["vertex"], passPath + ".vertex");
            }
            if (passes[i].isMember("fragment")) {
                pass.fragment = readEffectStage(passes[i]["fragment"], passPath + ".fragment");
            }
            if (passes[i].isMember("renderState")) {
                pass.renderState = readRenderState(passes[i]["renderState"], passPath + ".renderState");
            }
            technique.passes.push_back(pass);
        }
        effect.techniques.push_back(technique);
    }
    if (json.isMember("techniqueMap")) {
        const std::string at = path + ".techniqueMap";
        const Json::Value& map = json["techniqueMap"];
        onlyKeys(map, at, {"levels", "names", "rows"});
        // Levels and names have to be read before the rows, as they fix the table's size: with 2
        // levels and 3 names there must be 2 rows of 3 indices each.
        effect.techniqueMap.levels = strings(arrayAt(map, "levels", at), at + ".levels");
        effect.techniqueMap.names = strings(arrayAt(map, "names", at), at + ".names");
        const Json::Value& rows = arrayAt(map, "rows", at);
        for (Json::ArrayIndex r = 0; r < rows.size(); ++r) {
            const std::string rowPath = item(at, "rows", r);
            if (!rows[r].isArray() || rows[r].size() != effect.techniqueMap.names.size()) {
                refuse(rowPath, "expected one technique index per name");
            }
            std::vector<uint8_t> row;
            for (Json::ArrayIndex k = 0; k < rows[r].size(); ++k) {
                // Cells are stored as bytes, so 255 is the highest index a row can hold.
                if (!rows[r][k].isUInt() || rows[r][k].asUInt() > 0xFF) {
                    refuse(rowPath + "[" + std::to_string(k) + "]", "expected a technique index below 256");
                }
                row.push_back(static_cast<uint8_t>(rows[r][k].asUInt()));
            }
            effect.techniqueMap.rows.push_back(row);
        }
        // Compared after the loop, so it catches too few rows as well as too many. If
        // "techniqueMap" is present but empty, all three lists have length 0 and the check passes.
        if (effect.techniqueMap.rows.size() != effect.techniqueMap.levels.size()) {
            refuse(at + ".rows", "expected one row per level");
        }
    }
    const Json::Value& modifiers = arrayAt(json, "modifiers", path);
    // A mask is stored in 8 bits further down, so a ninth modifier would have no bit of its own.
    if (modifiers.size() > 8) {
        refuse(path + ".modifiers", "at most 8 modifiers (one per bit of a mask)");
    }
    for (Json::ArrayIndex i = 0; i < modifiers.size(); ++i) {
        const std::string at = item(path, "modifiers", i);
        // The two vectors run in parallel: entry i of modifierNames belongs to entry i of
        // modifiers. Both must be appended in the same step, including an empty name when none is
        // given.
        effect.modifiers.push_back(readModifier(modifiers[i], at, "name"));
        effect.modifierNames.push_back(text(modifiers[i], "name", at));
    }
    const Json::Value& combinations = arrayAt(json, "combinations", path);
    for (Json::ArrayIndex i = 0; i < combinations.size(); ++i) {
        const std::string at = item(path, "combinations", i);
        Modifier modifier = readModifier(combinations[i], at, "mask");
        const auto mask = number<uint32_t>(combinations[i], "mask", at, 0);
        if (mask > 0xFF) {
            refuse(at + ".mask", "expected a byte");
        }
        // The modifier is moved because it is not used again in this round of the loop; the mask
        // has been checked to fit its byte.
        effect.combinations.emplace_back(static_cast<uint8_t>(mask), std::move(modifier));
    }
    return effect;
}

}  // namespace

// Reads the root object into a Scene. Most lists go through readAll with a small lambda that
// checks the element's keys and fills one record, and missing lists come out empty. A new
// top-level list needs its key in the set below as well as its own read.
Scene sceneFromJson(const Json::Value& json)
{
    onlyKeys(json, "scene",
             {"version", "flags", "dependency", "nodeLibraries", "cameras", "lights", "images", "effects", "materials",
              "controllers", "ikRecords", "externalFiles", "nodeBindings", "animation", "scenes", "blendedNodes",
              "controllerSceneNodes", "namedMeshNodes"});
    Scene scene;
    // Tested first because text would return an empty string for a missing key and so wipe out the
    // version Scene starts with.
    if (json.isMember("version")) {
        scene.version = text(json, "version", "scene");
    }
    scene.flags = number<uint32_t>(json, "flags", "scene", 0);
    scene.dependency = text(json, "dependency", "scene");
    scene.nodeLibraries = readAll<NodeLibrary>(json, "nodeLibraries", [](const Json::Value& v, const std::string& p) {
        onlyKeys(v, p, {"id", "name", "nodes"});
        NodeLibrary library{text(v, "id", p), text(v, "name", p), {}};
        const Json::Value& nodes = arrayAt(v, "nodes", p);
        for (Json::ArrayIndex i = 0; i < nodes.size(); ++i) {
            library.nodes.push_back(readNode(nodes[i], item(p, "nodes", i)));
        }
        return library;
    });
    scene.cameras = readAll<Camera>(json, "cameras", [](const Json::Value& v, const std::string& p) {
        onlyKeys(v, p, {"id", "fov", "near", "far", "target"});
        Camera camera;
        camera.id = text(v, "id", p);
        // The current member value is passed as the fallback, so each of the three numbers keeps
        // the default of Camera when its key is missing.
        camera.fov = number<float>(v, "fov", p, camera.fov);
        camera.nearPlane = number<float>(v, "near", p, camera.nearPlane);
        camera.farPlane = number<float>(v, "far", p, camera.farPlane);
        camera.target = text(v, "target", p);
        return camera;
    });
    scene.lights = readAll<Light>(json, "lights", [](const Json::Value& v, const std::string& p) {
        onlyKeys(v, p, {"id", "color", "intensity"});
        Light light;
        light.id = text(v, "id", p);
        // A missing "color" leaves the default of Light in place, while a present one must have
        // exactly as many entries as the field.
        vector(v, "color", p, light.color);
        light.intensity = number<float>(v, "intensity", p, light.intensity);
        return light;
    });
    scene.images = readAll<Image>(json, "images", [](const Json::Value& v, const std::string& p) {
        onlyKeys(v, p, {"id", "name", "path"});
        return Image{text(v, "id", p), text(v, "name", p), text(v, "path", p)};
    });
    // Has to stay ahead of the materials: their reader searches this list by id, and an effect not
    // yet in it would be reported as missing.
    scene.effects = readAll<Effect>(json, "effects", readEffect);
    // The scene is captured by reference so that the reader can see the effects already stored in
    // it.
    scene.materials = readAll<Material>(json, "materials", [&scene](const Json::Value& v, const std::string& p) {
        onlyKeys(v, p, {"id", "effect", "file", "effectIndex"});
        Material material;
        material.id = text(v, "id", p);
        material.file = text(v, "file", p);
        material.effect = text(v, "effect", p);
        // An explicit index wins and is taken without a lookup, and an "effect" name beside it is
        // kept as text. The fallback of -1 is not reached here, since the key is known to exist.
        if (v.isMember("effectIndex")) {
            material.effectIndex = number<int32_t>(v, "effectIndex", p, -1);
        } else if (material.file.empty() && !material.effect.empty()) {
            // An effect of this file is stored as its index.
            const auto found = std::find_if(scene.effects.begin(), scene.effects.end(),
                                            [&](const Effect& e) { return e.id == material.effect; });
            // An unknown name stops the read, so a mistyped effect cannot leave a material with
            // its default index. This applies only when no "file" is given; with one, the name is
            // kept unresolved.
            if (found == scene.effects.end()) {
                refuse(p + ".effect", "no effect \"" + material.effect + "\" in this scene");
            }
            // The distance from the start of the list is the index: with effects "a" and "b", a
            // material naming "b" gets 1. The name is then cleared, so the index alone carries the
            // reference. If two effects share an id, the first one is taken.
            material.effectIndex = static_cast<int32_t>(found - scene.effects.begin());
            material.effect.clear();
        }
        return material;
    });
    scene.controllers = readAll<SharedController>(json, "controllers", [](const Json::Value& v, const std::string& p) {
        onlyKeys(v, p, {"id", "kind", "first", "second"});
        SharedController controller;
        controller.id = text(v, "id", p);
        controller.kind = number<int32_t>(v, "kind", p, 0);
        controller.first = floats(v, "first", p);
        controller.second = floats(v, "second", p);
        // The two lists must match in length, so an index valid in one is valid in the other.
        // Leaving both out is accepted, as 0 equals 0.
        if (controller.first.size() != controller.second.size()) {
            refuse(p, "\"first\" and \"second\" differ in length");
        }
        return controller;
    });
    scene.ikRecords = readAll<IkRecord>(json, "ikRecords", [](const Json::Value& v, const std::string& p) {
        onlyKeys(v, p, {"id", "joints"});
        IkRecord record;
        record.id = text(v, "id", p);
        const Json::Value& joints = arrayAt(v, "joints", p);
        for (Json::ArrayIndex j = 0; j < joints.size(); ++j) {
            const std::string at = item(p, "joints", j);
            // The joints form an array of arrays: the outer position is the joint, the inner one
            // an axis of that joint. An empty inner array is accepted and keeps its place as a
            // joint without axes.
            if (!joints[j].isArray()) {
                refuse(at, "expected an array of axes");
            }
            std::vector<IkAxis> axes;
            for (Json::ArrayIndex a = 0; a < joints[j].size(); ++a) {
                const std::string axisPath = at + "[" + std::to_string(a) + "]";
                onlyKeys(joints[j][a], axisPath, {"type", "axis"});
                IkAxis axis;
                // An axis without "type" gets 1, and one without "axis" keeps the default vector
                // of IkAxis.
                axis.type = number<int32_t>(joints[j][a], "type", axisPath, 1);
                vector(joints[j][a], "axis", axisPath, axis.axis);
                axes.push_back(axis);
            }
            record.joints.push_back(axes);
        }
        return record;
    });
    scene.externalFiles = strings(arrayAt(json, "externalFiles", "scene"), "scene.externalFiles");
    scene.nodeBindings = readAll<std::pair<std::string, std::string>>(
        json, "nodeBindings", [](const Json::Value& v, const std::string& p) {
            // Bindings are bare two-element arrays rather than objects, so onlyKeys does not
            // apply. The size and both types are checked here, and the order within the pair is
            // source, then target.
            if (!v.isArray() || v.size() != 2 || !v[0].isString() || !v[1].isString()) {
                refuse(p, "expected [source UID, target UID]");
            }
            return std::make_pair(v[0].asString(), v[1].asString());
        });
    if (json.isMember("animation")) {
        scene.animation = readAnimation(json["animation"]);
    }
    scene.scenes = readAll<SceneInstance>(json, "scenes", [](const Json::Value& v, const std::string& p) {
        onlyKeys(v, p, {"type", "ref"});
        // The type falls back to 6 when it is not given, so an entry with only "ref" is complete.
        return SceneInstance{number<int32_t>(v, "type", p, 6), text(v, "ref", p)};
    });
    scene.blendedNodes = readAll<BlendedNode>(json, "blendedNodes", [](const Json::Value& v, const std::string& p) {
        onlyKeys(v, p, {"id", "kind"});
        return BlendedNode{.id = text(v, "id", p), .kind = number<uint8_t>(v, "kind", p, 0)};
    });
    // An id alone, or the billboard's whole description.
    scene.controllerSceneNodes =
        readAll<ControllerSceneNode>(json, "controllerSceneNodes", [](const Json::Value& v, const std::string& p) {
            // The short form passes only the id to the constructor and leaves the other fields as
            // the constructor sets them. The string test comes first, since onlyKeys would refuse
            // a string.
            if (v.isString()) {
                return ControllerSceneNode(v.asString());
            }
            if (!v.isObject()) {
                refuse(p, "expected an id or an object");
            }
            onlyKeys(v, p, {"id", "name", "width", "height", "rotationScale", "rotationOffset"});
            ControllerSceneNode node(text(v, "id", p));
            node.name = text(v, "name", p);
            // In the object form, each number that is not given is set to 0 explicitly, whatever
            // the constructor put there.
            node.width = number<float>(v, "width", p, 0.0f);
            node.height = number<float>(v, "height", p, 0.0f);
            node.rotationScale = number<float>(v, "rotationScale", p, 0.0f);
            node.rotationOffset = number<float>(v, "rotationOffset", p, 0.0f);
            return node;
        });
    scene.namedMeshNodes =
        readAll<NamedMeshNode>(json, "namedMeshNodes", [](const Json::Value& v, const std::string& p) {
            onlyKeys(v, p, {"id", "geometry", "firstName", "secondName"});
            return NamedMeshNode{text(v, "id", p), text(v, "geometry", p), text(v, "firstName", p),
                                 text(v, "secondName", p)};
        });
    return scene;
}

// Parses the text and hands the root value to sceneFromJson. Both bad syntax and a wrong shape
// found by the readers arrive as std::runtime_error, but only the second kind carries a path into
// the scene.
Scene sceneFromText(const std::string& text)
{
    Json::CharReaderBuilder builder;
    // A parsed object holds one value per key, so a repeated key would be lost before onlyKeys
    // could notice it. Refusing it in the parser is the only point where the repeat is still
    // visible.
    builder["rejectDupKeys"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value json;
    std::string errors;
    // The parser gets the begin and end of the text, so the length comes from the string and not
    // from a terminating zero.
    if (!reader->parse(text.data(), text.data() + text.size(), &json, &errors)) {
        throw std::runtime_error("not valid JSON: " + errors);
    }
    return sceneFromJson(json);
}

}  // namespace bdae
