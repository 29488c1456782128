#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace bdae {

class Writer;

// The typed records of a resource, as the content pipeline describes them.
// `buildResource` lays them out with a Writer; the helpers below it write one
// kind of record each, so that a later record kind is one more helper over
// the same Writer. References ("#id") and ids are plain strings here; an empty
// string is stored as a null reference.

struct Instance {
    int32_t type = 0;
    std::string file;  // another file's id (node and level-of-detail instances)
    std::string ref;   // "#id" of what is instanced
    int32_t layer = 0;
};

struct Node {
    std::string id;
    std::string name;
    std::array<float, 3> position{0, 0, 0};
    std::array<float, 4> rotation{0, 0, 0, 1};
    std::array<float, 3> scale{1, 1, 1};
    bool visible = true;
    std::vector<Node> children;
    std::vector<Instance> instances;
};

struct NodeLibrary {
    std::string id;
    std::string name;
    std::vector<Node> nodes;
};

struct Camera {
    std::string id;
    float fov = 45;
    float nearPlane = 1;
    float farPlane = 1000;
    std::string target;
};

struct Light {
    std::string id;
    std::array<uint8_t, 3> color{255, 255, 255};
    float intensity = 1;
};

struct Image {
    std::string id;
    std::string name;
    std::string path;
};

struct Effect {
    std::string id;
};

// An effect of this file (`effectIndex` into the effects), or of another
// file (`effectIndex` -1, `file` and `effect` "#id").
struct Material {
    std::string id;
    int32_t effectIndex = -1;
    std::string file;
    std::string effect;
};

// A shared controller (type 3): its data lies inline, two float arrays of
// the same length.
struct SharedController {
    std::string id;
    int32_t kind = 0;
    std::vector<float> first;
    std::vector<float> second;
};

struct IkAxis {
    int32_t type = 1;
    std::array<float, 3> axis{1, 0, 0};
};

struct IkRecord {
    std::string id;
    std::vector<std::vector<IkAxis>> joints;
};

// An animation key block: 32-bit words covering keys start..end.
struct KeyBlock {
    int32_t start = 0;
    int32_t end = 0;
    std::vector<uint32_t> words;
};

enum class BlockStorage { Inline, Stored, Packed };

struct Animation {
    std::vector<std::string> channels;
    BlockStorage storage = BlockStorage::Inline;
    std::vector<KeyBlock> blocks;
};

struct Scene {
    std::string version = "0,0,0,893";
    uint32_t flags = 0;  // root flags; bit 1 follows the animation storage
    std::string dependency;
    std::vector<NodeLibrary> nodeLibraries;
    std::vector<Camera> cameras;
    std::vector<Light> lights;
    std::vector<Image> images;
    std::vector<Effect> effects;
    std::vector<Material> materials;
    std::vector<SharedController> controllers;
    std::vector<IkRecord> ikRecords;
    std::vector<std::string> externalFiles;
    std::vector<std::pair<std::string, std::string>> nodeBindings;
    Animation animation;
};

// The helpers: each fills the counted array at its root field.
void putNodeLibraries(Writer& writer, const std::vector<NodeLibrary>& libraries);
// Fills the counted array at `field` with node records and, below them,
// their children and instances.
void putNodes(Writer& writer, uint32_t field, const std::vector<Node>& nodes);
void putCameras(Writer& writer, const std::vector<Camera>& cameras);
void putLights(Writer& writer, const std::vector<Light>& lights);
void putImages(Writer& writer, const std::vector<Image>& images);
void putEffects(Writer& writer, const std::vector<Effect>& effects);
void putMaterials(Writer& writer, const std::vector<Material>& materials);
void putSharedControllers(Writer& writer, const std::vector<SharedController>& controllers);
void putIkRecords(Writer& writer, const std::vector<IkRecord>& records);
void putExternalFiles(Writer& writer, const std::vector<std::string>& files);
void putNodeBindings(Writer& writer, const std::vector<std::pair<std::string, std::string>>& bindings);
void putAnimation(Writer& writer, const Animation& animation);

// The whole resource ("BRES" image) of a scene.
std::vector<uint8_t> buildResource(const Scene& scene);

}  // namespace bdae
