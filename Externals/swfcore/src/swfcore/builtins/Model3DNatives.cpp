// The script methods of Model3D and the classes Model3D and ParticleSystem
// of zkuic.extensions. Each native finds its model by the receiver's class
// id and does nothing for any other receiver.
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "swfcore/builtins/ASModel3D.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/script/ASArray.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/VariablePath.h"

namespace swfcore {

namespace model3d_natives {

ASModel3D* model_of(const FunctionCall& call)
{
    return as_cast<ASModel3D::kModel3DId, ASModel3D>(call.thisObject);
}

// A path of the script joined with the player's working directory (an
// absolute path stays as it is).
std::string joined_path(const FunctionCall& call, const ASValue& value)
{
    // Only strings count as paths; a number is not turned into text, so 5 does not become a file
    // named 5.
    String scratch;
    const String text = value.isString() ? value.toString(scratch) : String("");
    Player* player = call.player();
    // The returned std::string copies the characters before the temporary String behind c_str() is
    // destroyed.
    return makeFilePath(player != nullptr ? player->getWorkingDirectory() : String(), text).c_str();
}

float arg_float(const FunctionCall& call, int32_t index)
{
    return float(call.arg(index).toNumber());
}

// Loads the model file of the first argument, with the animation files of an optional array in the
// second. A second argument that is not an array passes a null list, while an empty array passes a
// list with no entries, so load can tell the two apart.
void model_load(const FunctionCall& call)
{
    ASModel3D* model = model_of(call);
    if (model == nullptr) {
        return;
    }
    const std::string path = joined_path(call, call.arg(0));
    ASArray* list = as_array(call.arg(1).toObject());
    if (list == nullptr) {
        model->load(path.c_str(), nullptr);
        return;
    }
    // Paths keep the order of the script's array. An element that is not a string still takes a
    // place, so later animations do not move up.
    std::vector<std::string> animations;
    for (const ASValue& element : list->values()) {
        animations.push_back(joined_path(call, element));
    }
    // The list lives only until this function returns, so load has to copy whatever it wants to
    // keep of it.
    model->load(path.c_str(), &animations);
}

void model_unload(const FunctionCall& call)
{
    if (ASModel3D* model = model_of(call)) {
        model->unload();
    }
}

// Both the receiver and the argument must be Model3D objects; otherwise the call does nothing and
// reports nothing.
void model_add_child_node(const FunctionCall& call)
{
    ASModel3D* model = model_of(call);
    auto* child = as_cast<ASModel3D::kModel3DId, ASModel3D>(call.arg(0).toObject());
    if (model != nullptr && child != nullptr) {
        model->addChildNode(child);
    }
}

void model_remove_child_node(const FunctionCall& call)
{
    ASModel3D* model = model_of(call);
    auto* child = as_cast<ASModel3D::kModel3DId, ASModel3D>(call.arg(0).toObject());
    if (model != nullptr && child != nullptr) {
        model->removeChildNode(child);
    }
}

void model_set_current_animation(const FunctionCall& call)
{
    if (ASModel3D* model = model_of(call)) {
        model->setCurrentAnimation(call.arg(0).toInt(), call.arg(1).toInt());
    }
}

// A number (not NaN) picks the clip by index, anything else by its text.
void model_set_clip(const FunctionCall& call)
{
    ASModel3D* model = model_of(call);
    if (model == nullptr) {
        return;
    }
    const ASValue& clip = call.arg(0);
    // The type decides, not the look of the value: the number 2 picks the clip with index 2, the
    // string "2" the clip named 2. NaN has no usable index and goes the way of a name.
    if (clip.tag() == ASValue::kNumber && !std::isnan(clip.toNumber())) {
        model->setClipByIndex(clip.toInt(), call.arg(1).toInt());
        return;
    }
    // Declared outside the call so that the text behind c_str() lasts until setClipByName returns.
    String scratch;
    model->setClipByName(clip.toString(scratch).c_str(), call.arg(1).toInt());
}

void model_set_transition_time(const FunctionCall& call)
{
    if (ASModel3D* model = model_of(call)) {
        // A call without arguments means a time of 0, chosen here and not left to the conversion
        // of a missing argument.
        model->setTransitionTime(call.nargs > 0 ? call.arg(0).toNumber() : 0.0, call.arg(1).toInt());
    }
}

void model_set_loop(const FunctionCall& call)
{
    if (ASModel3D* model = model_of(call)) {
        model->setLoop(call.arg(0).toBool(), call.arg(1).toInt());
    }
}

void model_set_weight(const FunctionCall& call)
{
    if (ASModel3D* model = model_of(call)) {
        model->setWeight(arg_float(call, 0), call.arg(1).toInt());
    }
}

// The result is written only when the model reports an animation. On failure it keeps what it held
// before the call, so the 0 in the local variable never reaches the script as an answer.
void model_get_current_animation(const FunctionCall& call)
{
    ASModel3D* model = model_of(call);
    int32_t animation = 0;
    if (model != nullptr && model->getCurrentAnimation(call.arg(0).toInt(), animation)) {
        call.result->setNumber(animation);
    }
}

void model_set_technique(const FunctionCall& call)
{
    if (ASModel3D* model = model_of(call)) {
        String scratch;
        model->setTechnique(call.arg(0).toString(scratch).c_str());
    }
}

void model_add_light(const FunctionCall& call)
{
    if (ASModel3D* model = model_of(call)) {
        model->addLight();
    }
}

// The first argument is the light's index, passed on without a range check here; x, y and z follow
// it.
void model_set_light_position(const FunctionCall& call)
{
    if (ASModel3D* model = model_of(call)) {
        model->setLightPosition(call.arg(0).toInt(), arg_float(call, 1), arg_float(call, 2), arg_float(call, 3));
    }
}

// Takes the light's index and then four colour components, which reach the model as floats with no
// scaling or clamping here.
void model_set_light_diffuse(const FunctionCall& call)
{
    if (ASModel3D* model = model_of(call)) {
        model->setLightDiffuse(call.arg(0).toInt(), arg_float(call, 1), arg_float(call, 2), arg_float(call, 3),
                               arg_float(call, 4));
    }
}

// The script names of the methods and the natives behind them. add_model3d_classes walks the whole
// table, so a new method needs only its native above and a line here.
constexpr struct {
    const char* name;
    NativeFunction native;
} kModelMethods[] = {
    {"load", model_load},
    {"unload", model_unload},
    {"addChildNode", model_add_child_node},
    {"removeChildNode", model_remove_child_node},
    {"setCurrentAnimation", model_set_current_animation},
    {"setClip", model_set_clip},
    {"setTransitionTime", model_set_transition_time},
    {"setLoop", model_set_loop},
    {"setWeight", model_set_weight},
    {"getCurrentAnimation", model_get_current_animation},
    {"setTechnique", model_set_technique},
    {"addLight", model_add_light},
    {"setLightPosition", model_set_light_position},
    {"setLightDiffuse", model_set_light_diffuse},
};

// The memory comes from the player's allocator and the object is constructed in place. A failed
// allocation gives null and the constructor does not run.
ASObject* make_model(Player* player)
{
    void* block = swf_new(sizeof(ASModel3D));
    return block != nullptr ? new (block) ASModel3D(player) : nullptr;
}

ASObject* make_particle_system(Player* player)
{
    void* block = swf_new(sizeof(ASParticleSystem));
    return block != nullptr ? new (block) ASParticleSystem(player) : nullptr;
}

}  // namespace model3d_natives

// Adds both classes to the package. Order matters: Model3D needs the container class looked up
// first, and ParticleSystem is added with the finished Model3D class as its first argument.
void add_model3d_classes(Player* player, ASPackage* package)
{
    if (package == nullptr) {
        return;
    }
    ASPackage* display =
        player != nullptr ? player->getClassRegistry().findPackage(String("flash.display"), false) : nullptr;
    // If the player, the display package or the class is absent, container stays null and Model3D
    // is still added, with no container class behind it.
    ASClass* container = display != nullptr ? display->findClass(String("DisplayObjectContainer"), false) : nullptr;
    ASClass* model = package->addNativeClass(container, "Model3D", model3d_natives::make_model, as_do_nothing);
    // Without Model3D there is nothing to hold the methods or to build ParticleSystem on, so
    // neither is attempted.
    if (model == nullptr) {
        return;
    }
    for (const auto& method : model3d_natives::kModelMethods) {
        model->addMethod(method.name, method.native);
    }
    package->addNativeClass(model, "ParticleSystem", model3d_natives::make_particle_system, as_do_nothing);
}

}  // namespace swfcore
