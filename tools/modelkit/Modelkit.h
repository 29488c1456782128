#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bdae/Scene.h"

// The game's model kit: models described as boxes on named nodes, with
// materials, clips and events, written as ".bdae" scenes. Bad input is
// reported by throwing `Failure`; `main` prints its message and exits with 1.
namespace modelkit {

class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Vector = std::array<float, 3>;

// A material: one of the engine's default effects (by name, from
// "DefaultEffects.bdae" beside the model) or, with `file`, the effect of that
// id in another effect file beside the model; and the colour it draws with.
struct Material {
    std::string id;
    std::string effect;
    std::array<float, 4> colour{1, 1, 1, 1};
    std::string file;
};

// An axis-aligned box in its node's (or joint's) space.
struct Box {
    Vector size{1, 1, 1};
    Vector centre{0, 0, 0};
    std::string material;
};

// A box of a skinned mesh: it moves with the node named `joint`, in whose
// space it is given.
struct SkinBox {
    std::string joint;
    Box box;
};

// A node: its name (also its id, which skins and clips use), its transform
// (rotation as Euler angles in degrees about x, y and z), whether it is
// shown when the model loads (a hidden node hides its subtree until the
// game shows it), the boxes it shows as one mesh, the boxes of a skinned
// mesh it shows, and its children.
struct Node {
    std::string name;
    Vector position{0, 0, 0};
    Vector rotation{0, 0, 0};
    Vector scale{1, 1, 1};
    bool visible = true;
    std::vector<Box> boxes;
    std::vector<SkinBox> skin;
    std::vector<Node> children;
};

// A key of a node track, `time` milliseconds into its clip. A key without a
// position (or rotation) leaves that value to the other keys of the track.
struct Key {
    int32_t time = 0;
    std::optional<Vector> position;
    std::optional<Vector> rotation;
};

struct Track {
    std::string node;
    std::vector<Key> keys;
};

// Named events `time` milliseconds into their clip.
struct Event {
    int32_t time = 0;
    std::vector<std::string> names;
};

// A clip `length` milliseconds long. Nodes that the file animates and this
// clip does not stay at rest during it.
struct Clip {
    std::string name;
    int32_t length = 0;
    std::vector<Track> tracks;
    std::vector<Event> events;
};

// A particle system shown at a node: its id (the system's UID, which the
// engine finds it by), the node it sits on, billboards or strips, and the
// few values an effect needs; everything else keeps the engine's neutral
// value (white, one atlas frame, no spin, no forces).
struct Particles {
    std::string id;
    std::string node;
    // "billboards" or "strips".
    std::string kind = "billboards";
    // The most live particles at once.
    int32_t most = 16;
    // Births per second.
    float rate = 10;
    // Seconds a particle lives.
    float life = 1;
    Vector size{1, 1, 1};
    // Units per second along `direction`.
    float speed = 0;
    Vector direction{0, 1, 0};
    // Births spread over the step along the emitter's motion (the engine's
    // switch 43).
    bool interpolate = true;
};

// A camera definition, which the game reads by its id for its lens alone:
// the camera's place comes from a node of the model, so the definition is
// instanced on no node. `fov` is the vertical field of view in radians.
struct Camera {
    std::string id;
    float fov = 0.9f;
    float nearPlane = 1;
    float farPlane = 1000;
};

struct Model {
    std::string library = "model";
    std::vector<Material> materials;
    std::vector<Node> nodes;
    std::vector<Clip> clips;
    std::vector<Particles> particles;
    std::vector<Camera> cameras;
};

// The model a JSON description gives; `source` names it in messages.
Model ParseModel(const std::string& text, const std::string& source);

// Changes a material's colour from "MATERIAL=R,G,B" or "MATERIAL=R,G,B,A"
// (components 0 to 1), so that one description gives models of several
// colours.
void SetMaterialColour(Model& model, const std::string& assignment);

// Takes every box and skin off the model's nodes (and its materials with
// them), keeping nodes, clips and particle systems: an animation file that
// animates a model loaded from another file needs no meshes of its own.
void DropMeshes(Model& model);

// Takes every event off the model's clips, keeping their keys: vehicles
// that share one description but not its events.
void DropEvents(Model& model);

// Clips follow each other on the file's timeline with this many
// milliseconds between them, so that no two clips share a key time.
constexpr int32_t kClipGap = 100;

// The scene of a model: its node library and scene instance, one geometry
// per node with boxes, one geometry and skin controller per node with a
// skin, the materials, the clip table with the channels, keys and events
// of every clip, one particle-system record per particle system with an
// instance of it on its node, and the camera definitions.
bdae::Scene BuildScene(const Model& model);

// The town's box models from their description (README.md, "Town
// models"), each with the template's name: refused whole when one piece is
// wrong. Track pieces read their footprint and lane points from the track
// catalogue at `cataloguePath`, which is opened only when one is listed.
std::vector<std::pair<std::string, Model>> TownModels(const std::string& text, const std::string& source,
                                                      const std::string& cataloguePath);

}  // namespace modelkit
