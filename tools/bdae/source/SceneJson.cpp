#include "bdae/SceneJson.h"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <memory>
#include <stdexcept>
#include <type_traits>

#include <json/json.h>

namespace bdae {

namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& why)
{
    throw std::runtime_error(path + ": " + why);
}

void onlyKeys(const Json::Value& object, const std::string& path, std::initializer_list<const char*> keys)
{
    if (!object.isObject()) {
        refuse(path, "expected an object");
    }
    for (const std::string& name : object.getMemberNames()) {
        if (std::none_of(keys.begin(), keys.end(), [&](const char* key) { return name == key; })) {
            refuse(path, "unknown key \"" + name + "\"");
        }
    }
}

const Json::Value& arrayAt(const Json::Value& object, const char* key, const std::string& path)
{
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
    if (!object.isMember(key)) {
        return fallback;
    }
    const Json::Value& value = object[key];
    if constexpr (std::is_floating_point_v<T>) {
        if (!value.isNumeric()) {
            refuse(path + "." + key, "expected a number");
        }
        return static_cast<T>(value.asDouble());
    } else if constexpr (std::is_signed_v<T>) {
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

std::string item(const std::string& path, const char* key, Json::ArrayIndex i)
{
    return path + "." + key + "[" + std::to_string(i) + "]";
}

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
        const std::string at = item(path, "instances", i);
        onlyKeys(instances[i], at, {"type", "file", "ref", "layer"});
        Instance instance;
        instance.type = number<int32_t>(instances[i], "type", at, 0);
        instance.file = text(instances[i], "file", at);
        instance.ref = text(instances[i], "ref", at);
        instance.layer = number<int32_t>(instances[i], "layer", at, 0);
        node.instances.push_back(instance);
    }
    return node;
}

template <typename T, typename Read>
std::vector<T> readAll(const Json::Value& json, const char* key, Read read)
{
    std::vector<T> out;
    const Json::Value& values = arrayAt(json, key, "scene");
    for (Json::ArrayIndex i = 0; i < values.size(); ++i) {
        out.push_back(read(values[i], item("scene", key, i)));
    }
    return out;
}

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
    const std::string path = "scene.animation";
    onlyKeys(json, path, {"channels", "storage", "blocks"});
    Animation animation;
    animation.channels = strings(arrayAt(json, "channels", path), path + ".channels");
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
        if (block.words.empty()) {
            refuse(at + ".words", "a block holds at least one word");
        }
        animation.blocks.push_back(block);
    }
    return animation;
}

}  // namespace

Scene sceneFromJson(const Json::Value& json)
{
    onlyKeys(json, "scene",
             {"version", "flags", "dependency", "nodeLibraries", "cameras", "lights", "images", "effects", "materials",
              "controllers", "ikRecords", "externalFiles", "nodeBindings", "animation"});
    Scene scene;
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
        vector(v, "color", p, light.color);
        light.intensity = number<float>(v, "intensity", p, light.intensity);
        return light;
    });
    scene.images = readAll<Image>(json, "images", [](const Json::Value& v, const std::string& p) {
        onlyKeys(v, p, {"id", "name", "path"});
        return Image{text(v, "id", p), text(v, "name", p), text(v, "path", p)};
    });
    scene.effects = readAll<Effect>(json, "effects", [](const Json::Value& v, const std::string& p) {
        onlyKeys(v, p, {"id"});
        return Effect{text(v, "id", p)};
    });
    scene.materials = readAll<Material>(json, "materials", [&scene](const Json::Value& v, const std::string& p) {
        onlyKeys(v, p, {"id", "effect", "file", "effectIndex"});
        Material material;
        material.id = text(v, "id", p);
        material.file = text(v, "file", p);
        material.effect = text(v, "effect", p);
        if (v.isMember("effectIndex")) {
            material.effectIndex = number<int32_t>(v, "effectIndex", p, -1);
        } else if (material.file.empty() && !material.effect.empty()) {
            // An effect of this file is stored as its index.
            const auto found = std::find_if(scene.effects.begin(), scene.effects.end(),
                                            [&](const Effect& e) { return e.id == material.effect; });
            if (found == scene.effects.end()) {
                refuse(p + ".effect", "no effect \"" + material.effect + "\" in this scene");
            }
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
            if (!joints[j].isArray()) {
                refuse(at, "expected an array of axes");
            }
            std::vector<IkAxis> axes;
            for (Json::ArrayIndex a = 0; a < joints[j].size(); ++a) {
                const std::string axisPath = at + "[" + std::to_string(a) + "]";
                onlyKeys(joints[j][a], axisPath, {"type", "axis"});
                IkAxis axis;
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
            if (!v.isArray() || v.size() != 2 || !v[0].isString() || !v[1].isString()) {
                refuse(p, "expected [source UID, target UID]");
            }
            return std::make_pair(v[0].asString(), v[1].asString());
        });
    if (json.isMember("animation")) {
        scene.animation = readAnimation(json["animation"]);
    }
    return scene;
}

Scene sceneFromText(const std::string& text)
{
    Json::CharReaderBuilder builder;
    builder["rejectDupKeys"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value json;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &json, &errors)) {
        throw std::runtime_error("not valid JSON: " + errors);
    }
    return sceneFromJson(json);
}

}  // namespace bdae
