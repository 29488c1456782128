#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bdae/AnimationRecords.h"
#include "bdae/MeshData.h"
#include "bdae/PackageRecords.h"
#include "bdae/ParticleRecords.h"
#include "bdae/SceneRecords.h"
#include "tessel/video/SRenderState.h"

namespace bdae {

class Writer;

// The typed records of a resource, as the content pipeline describes them.
// `buildResource` lays them out with a Writer; the helpers below it write one
// kind of record each, so that a later record kind is one more helper over
// the same Writer. References ("#id") and ids are plain strings here; an empty
// string is stored as a null reference.

struct Node;
struct Instance;

// One segment of a segmented mesh (instance type 13): the key its owner is
// asked with, its name (the variant shown first is the one named like it)
// and its variants, each a geometry or controller instance whose reference
// text is the variant's name. `declaredVariants`, when not -1, is
// stored as the variant count in place of the real one (damaged records).
//
// The vectors of a type still incomplete where they are declared (Instance
// in MeshSegment, Node in Instance) have no `{}` initialiser: clang makes the
// vector's default constructor at that initialiser, which needs the complete
// type; left out, they start empty all the same.
struct MeshSegment {
    int32_t key = 0;
    std::string name{};
    std::vector<Instance> variants;
    int32_t declaredVariants = -1;
};

// An instance of a node. What its data holds depends on the type: the
// reference at 4 (blended nodes and segmented instances: at 0), material
// bindings (by index into this file's materials) of geometry, controller and
// controller-node instances, the visible flag of geometry and controller
// instances, the named mesh node's index (type 16), the segment entries of a
// segmented instance (type 14: each a geometry or controller instance) and
// the levels of a level-of-detail instance (type 15: its own node, further
// nodes, child levels that are themselves type 15 instances).
struct Instance {
    int32_t type = 0;
    std::string file{};  // another file's id (node and level-of-detail instances)
    std::string ref{};   // "#id" of what is instanced
    int32_t layer = 0;
    bool visible = true;
    std::vector<int32_t> materials{};
    int32_t index = 0;
    std::vector<Instance> segments{};
    std::vector<Node> levelNode;  // none or one
    std::vector<Node> levelNodes;
    std::vector<Instance> levels{};
    // The parameter data of a particle-system instance (type 9), pointed at
    // from offset 8; none when empty.
    std::vector<uint32_t> parameters{};
    // A level-of-detail mesh instance (type 17): the UID at 0, the LOD data
    // at 8 (kind, level count `lodLevelCount` or, when negative, the number
    // of `lodMeshes`, then the thresholds and hysteresis values), the levels
    // at 12 (each a counted array of geometry or controller instances), the
    // layer at 20 and the visible flag at 24.
    uint32_t lodKind = 0;
    int32_t lodLevelCount = -1;
    std::vector<float> thresholds{};
    std::vector<float> hysteresis{};
    std::vector<std::vector<Instance>> lodMeshes{};
    // The force list of a particle-system instance (type 9): "#uid" texts of
    // the nodes whose force fields act on it, a counted array at 24 in place
    // of the visible flag; none when empty.
    std::vector<std::string> forces{};
    // A segmented mesh (type 13) with segment records: the described
    // segments at 0 (count) and 4 (self-relative array), the number of
    // further empty slots at 8, the layer at 16. Without segments and slots
    // the record keeps the file at 0 and the reference at 4.
    std::vector<MeshSegment> meshSegments{};
    int32_t emptySlots = 0;
    // Stored as the segment count in place of the real one when not -1
    // (damaged records).
    int32_t declaredSegments = -1;
};

struct Node {
    std::string id{};
    std::string name{};
    std::array<float, 3> position{0, 0, 0};
    std::array<float, 4> rotation{0, 0, 0, 1};
    std::array<float, 3> scale{1, 1, 1};
    bool visible = true;
    std::vector<Node> children{};
    std::vector<Instance> instances{};
    std::string scope{};  // the scope id at 8
    // The extra block at 72: its kind word, then these words; none when
    // `extra` is empty.
    std::vector<uint32_t> extra{};
    // The billboard block at 76 (kind, facing mode, up vector, axis); none
    // when `billboard` is false.
    bool billboard = false;
    uint32_t billboardKind = 0;
    uint32_t billboardFacing = 0;
    std::array<float, 3> billboardUp{0, 0, 1};
    std::array<float, 3> billboardAxis{0, 1, 0};
};

struct NodeLibrary {
    std::string id{};
    std::string name{};
    std::vector<Node> nodes{};
};

struct Camera {
    std::string id{};
    float fov = 45;
    float nearPlane = 1;
    float farPlane = 1000;
    std::string target{};
    uint32_t projection = 0;  // 0 perspective, else orthographic (fov is the size)
    float aspect = 4.0f / 3.0f;
    std::array<float, 3> up{0, 1, 0};
    std::array<float, 3> direction{0, 0, -1};
};

struct Light {
    std::string id{};
    std::array<uint8_t, 3> color{255, 255, 255};
    float intensity = 1;
    uint32_t kind = 1;  // 0 ambient, 1 point, 2 spot, 3 directional
    uint8_t alpha = 255;
    uint16_t word = 0;                           // at 20
    std::array<uint8_t, 2> bytes{0, 0};          // at 22 and 23
    std::array<float, 5> floats{0, 0, 0, 0, 0};  // at 24 to 40
    // Three attenuation values, then three spot values; none when empty.
    std::vector<float> factors{};
};

struct Image {
    std::string id{};
    std::string name{};
    std::string path{};
};

// A material-parameter binding: the shader symbol and the index of the
// effect parameter it reads.
struct EffectBinding {
    std::string symbol{};
    uint16_t parameter = 0;
};

// A binding of a shader symbol to an engine-global parameter id.
struct EffectGlobalBinding {
    std::string symbol{};
    uint32_t id = 0;
};

struct EffectStage {
    std::string file{};
    std::string defines{};
    std::vector<EffectBinding> bindings{};
    std::vector<EffectGlobalBinding> globals{};
};

struct EffectPass {
    EffectStage vertex{};
    EffectStage fragment{};
    tessel::video::SRenderState renderState;
};

struct EffectTechnique {
    std::string name{};
    std::vector<EffectPass> passes{};
    uint16_t closeValue = 0;
};

// An effect parameter: its Collada value type, its engine parameter type,
// the dimension count, the element count and the raw 32-bit values.
struct EffectParameter {
    std::string name{};
    int32_t colladaType = 0;
    int32_t engineType = 0;
    int32_t dimensions = 1;
    uint32_t elementCount = 1;
    std::vector<uint32_t> values{};
};

// Renderer techniques by quality level: `rows[level][k]` is the effect
// technique that renderer technique `names[k]` draws with at that level.
struct TechniqueMap {
    std::vector<std::string> levels{};
    std::vector<std::string> names{};
    std::vector<std::vector<uint8_t>> rows{};
};

struct ModifierStage {
    std::string file{};
    std::vector<std::pair<std::string, std::string>> defines{};
    bool dropDefines = false;
};

// A technique modifier (or a combination of them): shader changes per stage
// and a render-state override record (masks and payload, as stored).
struct Modifier {
    ModifierStage vertex{};
    ModifierStage fragment{};
    std::vector<uint8_t> overrides = std::vector<uint8_t>(8, 0);
};

struct Effect {
    // Descriptions of an effect by its id alone stay short.
    Effect(std::string effectId = {}) : id(std::move(effectId)) {}

    std::string id{};
    std::vector<EffectParameter> parameters{};
    std::vector<EffectTechnique> techniques{};
    TechniqueMap techniqueMap{};
    uint8_t closeValue = 0;
    // One name and one record per modifier bit.
    std::vector<std::string> modifierNames{};
    std::vector<Modifier> modifiers{};
    // Records for sets of modifier bits, taken before the single bits.
    std::vector<std::pair<uint8_t, Modifier>> combinations{};
};

// An effect of this file (`effectIndex` into the effects), or of another
// file (`effectIndex` -1, `file` and `effect` "#id").
// A material's value for one parameter of its renderer: raw 32-bit words,
// or (light references, technique choices) strings.
struct MaterialParameter {
    std::string name{};
    int32_t colladaType = 0;
    uint32_t elementCount = 1;
    std::vector<uint32_t> values{};
    std::vector<std::string> strings{};
};

struct Material {
    // Descriptions that name only the effect stay short.
    Material(std::string materialId = {}, int32_t index = -1, std::string effectFile = {}, std::string effectUrl = {})
        : id(std::move(materialId)), effectIndex(index), file(std::move(effectFile)), effect(std::move(effectUrl))
    {
    }

    std::string id{};
    int32_t effectIndex = -1;
    std::string file{};
    std::string effect{};
    std::vector<MaterialParameter> parameters{};
    // The material group.
    uint8_t group = 0;
};

// A shared controller (type 3): its data lies inline, two float arrays of
// the same length.
struct SharedController {
    std::string id{};
    int32_t kind = 0;
    std::vector<float> first{};
    std::vector<float> second{};
};

struct IkAxis {
    int32_t type = 1;
    std::array<float, 3> axis{1, 0, 0};
};

struct IkRecord {
    std::string id{};
    std::vector<std::vector<IkAxis>> joints{};
};

// An animation key block: 32-bit words covering keys start..end.
struct KeyBlock {
    int32_t start = 0;
    int32_t end = 0;
    std::vector<uint32_t> words{};
};

enum class BlockStorage { Inline, Stored, Packed };

// The target of a channel: its type code, the sub-index byte (morph
// weights) or the parameter name (material parameters, types 114 to 119).
struct ChannelTarget {
    int32_t type = 1;
    uint32_t subIndex = 0;
    std::string parameter{};
};

struct AnimationRange {
    int32_t start = 0;
    int32_t end = 0;
};

struct AnimationClipRange {
    std::string name{};
    int32_t start = 0;
    int32_t end = 0;
};

struct Animation {
    std::vector<std::string> channels{};
    BlockStorage storage = BlockStorage::Inline;
    std::vector<KeyBlock> blocks{};
    // With targets, channel i gets target i (UID: the channel's id), one
    // float sampler and default components, so the engine gives it a track
    // handler.
    std::vector<ChannelTarget> targets{};
    // The whole-range record and the clip table.
    AnimationRange range{};
    std::vector<AnimationClipRange> clips{};
    // Exported with "-stream_animations": blocks stay packed in the package.
    bool streamed = false;
    // Channels with keys of their own: channel i reads with samplers[i]
    // (the default sampler past them), and when `keyBuffers` is not empty
    // every block holds the key-data block of these buffers instead of its
    // words.
    std::vector<AnimationSampler> samplers{};
    std::vector<std::vector<uint8_t>> keyBuffers{};
    // Channel i's keys are stored as quantizations[i] says (a record is
    // written unless that is float keys without scale or bias); float keys
    // past them.
    std::vector<KeyQuantization> quantizations{};
    // The event track (none without keys) and whether every channel reads
    // one key-time array.
    std::vector<AnimationEventKey> events{};
    int32_t eventEncoding = 4;
    bool sharedKeyTimes = false;
};

// Appends a named curve (a particle system's UID and a curve suffix, such as
// "smoke_rate_value") to `animation`: a channel of that id whose target is
// the same name, of target type `type`. Channels before it that have no
// target get the default one, since targets pair with channels by index.
void addNamedCurve(Animation& animation, const std::string& name, int32_t type = 93);

// Key blocks of a streamed export: each clip cut into blocks of at most
// `blockLength` milliseconds of key times (the last one ending at the clip's
// end), each holding `words(start, end)`.
std::vector<KeyBlock> cutClipBlocks(const std::vector<AnimationClipRange>& clips, int32_t blockLength,
                                    const std::function<std::vector<uint32_t>(int32_t, int32_t)>& words);

// A scene instance of the root (type 6: a visual scene, the node library
// named by `ref`).
struct SceneInstance {
    int32_t type = 6;
    std::string ref{};
};

// A blended node record: its id and the kind (0 to 3) of node it makes.
struct BlendedNode {
    std::string id{};
    uint8_t kind = 0;
    // The force field's description: its UID (none when empty), its space
    // and its kind's parameter block (none when empty; see ForceBlock).
    std::string uid{};
    bool absolute = false;
    std::vector<uint8_t> parameters{};
};

// Builds a force field's parameter block field by field, little-endian.
struct ForceBlock {
    std::vector<uint8_t> bytes{};
    ForceBlock& f32(float value);
    ForceBlock& s32(int32_t value);
    ForceBlock& u8(uint8_t value);
};

// A controller scene node record: a rotating billboard's description. A
// record made from an id alone has a zero size, which the node reads as 1.
struct ControllerSceneNode {
    ControllerSceneNode() = default;
    // Implicit, so that a list of ids still makes records.
    ControllerSceneNode(std::string nodeId) : id(std::move(nodeId)) {}
    ControllerSceneNode(const char* nodeId) : id(nodeId) {}
    std::string id{};
    std::string name{};
    float width = 0;
    float height = 0;
    float rotationScale = 0;
    float rotationOffset = 0;
};

struct Scene {
    std::string version = "0,0,0,893";
    uint32_t flags = 0;  // root flags; bit 1 follows the animation storage
    std::string dependency{};
    std::vector<NodeLibrary> nodeLibraries{};
    std::vector<Camera> cameras{};
    std::vector<Light> lights{};
    std::vector<Image> images{};
    std::vector<Effect> effects{};
    std::vector<Material> materials{};
    std::vector<SharedController> controllers{};
    std::vector<IkRecord> ikRecords{};
    std::vector<std::string> externalFiles{};
    std::vector<std::pair<std::string, std::string>> nodeBindings{};
    Animation animation{};
    std::vector<SceneInstance> scenes{};
    std::vector<Geometry> geometries{};
    std::vector<BlendedNode> blendedNodes{};
    // Controller scene node records (rotating billboards).
    std::vector<ControllerSceneNode> controllerSceneNodes{};
    std::vector<NamedMeshNode> namedMeshNodes{};
    // Morph controllers, in the controller library after the shared ones.
    std::vector<MorphController> morphControllers{};
    // Skin controllers, in the controller library after the morphs.
    std::vector<SkinController> skinControllers{};
    std::vector<ParticleSystem> particleSystems{};
    uint32_t upAxis = 1;  // 0 X, 1 Y, 2 Z
    // Animation packages, at the root's word 36.
    std::vector<AnimationPackage> packages{};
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
void putSceneInstances(Writer& writer, const std::vector<SceneInstance>& scenes);
void putBlendedNodes(Writer& writer, const std::vector<BlendedNode>& nodes);
void putControllerSceneNodes(Writer& writer, const std::vector<ControllerSceneNode>& nodes);

// The whole resource ("BRES" image) of a scene.
std::vector<uint8_t> buildResource(const Scene& scene);

}  // namespace bdae
