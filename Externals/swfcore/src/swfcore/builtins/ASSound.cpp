/*
 * Gives script a sound object that forwards to the global sound handler. The object's state is a
 * sound id: loadSound obtains one from the handler, and start, stop, setVolume and the position
 * property pass it back. An id obtained that way belongs to the object, which releases it when
 * another replaces it or when the object is destroyed. Without a handler nothing is played or
 * changed. The optional target clip serves only attachSound, as the place to look up exports.
 */
#include "swfcore/builtins/ASSound.h"

#include <new>

#include "swfcore/builtins/NativeMembers.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/String.h"
#include "swfcore/display/Character.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/VariablePath.h"
#include "swfcore/swf/CharacterDef.h"
#include "swfcore/swf/MovieDefinition.h"
#include "swfcore/swf/SoundHandler.h"

namespace swfcore {

namespace assound_natives {

ASSound* sound_of(const FunctionCall& call)
{
    return as_cast<ASSound::kSoundId, ASSound>(call.thisObject);
}

void attach_sound(const FunctionCall& call)
{
    ASSound* sound = sound_of(call);
    if (sound == nullptr) {
        return;
    }
    if (call.nargs < 1) {
        log_error("attach sound needs one argument\n");
        return;
    }
    // A sound with no target, or whose target has died, uses the environment's current target to
    // find the movie whose exports are searched.
    Character* owner = sound->getLiveTarget();
    if (owner == nullptr && call.env != nullptr) {
        owner = native_members::display_object_of(call.env->getTarget());
    }
    MovieDefinition* movie = owner != nullptr ? owner->getOwningDefinition() : nullptr;
    if (movie == nullptr) {
        return;
    }
    const ASValue& name = call.arg(0);
    CharacterDef* found = movie->getExportedResource(name.isString() ? name.toCString() : "");
    if (found == nullptr) {
        return;
    }
    if (!found->is(ASSound::kSoundSampleId)) {
        log_error("sound sample is NULL\n");
        return;
    }
    // The movie reader keeps no sound definitions (DefineSound reads only
    // its header), so no export is a sound and there is no back end id of
    // a definition to point at.
}

void start(const FunctionCall& call)
{
    ASSound* sound = sound_of(call);
    SoundHandler* handler = get_sound_handler();
    if (sound == nullptr || handler == nullptr) {
        return;
    }
    // The offset (argument 0) is not used.
    const int32_t loops = call.nargs >= 2 ? call.arg(1).toInt() : 0;
    // start(5, 3) passes 3 loops; start() and start(5) pass 0.
    handler->play(sound->getSoundId(), loops);
}

void stop(const FunctionCall& call)
{
    ASSound* sound = sound_of(call);
    SoundHandler* handler = get_sound_handler();
    if (sound != nullptr && handler != nullptr) {
        handler->stop(sound->getSoundId());
    }
}

void set_volume(const FunctionCall& call)
{
    ASSound* sound = sound_of(call);
    if (sound == nullptr) {
        return;
    }
    if (call.nargs < 1) {
        log_error("set volume of sound needs one argument\n");
        return;
    }
    const int32_t volume = call.arg(0).toInt();
    // Values outside 0 to 100 are ignored, not clamped: 150 leaves the volume as it was.
    if (volume < 0 || volume > 100) {
        return;
    }
    if (SoundHandler* handler = get_sound_handler()) {
        handler->setVolume(sound->getSoundId(), volume);
    }
}

void load_sound(const FunctionCall& call)
{
    ASSound* sound = sound_of(call);
    SoundHandler* handler = get_sound_handler();
    Player* player = call.player();
    // Two arguments are required although only the first, the path, is read.
    if (sound == nullptr || handler == nullptr || call.nargs < 2) {
        return;
    }
    String scratch;
    const String path =
        makeFilePath(player != nullptr ? player->getWorkingDirectory() : String(), call.arg(0).toString(scratch));
    const int32_t id = handler->loadSound(path.c_str());
    // A negative id means the load failed; the object then keeps the sound it had.
    if (id >= 0) {
        sound->adoptLoadedSound(id);
    }
}

// Runs as the getter of the `position` property, not as a method, which is why it is absent from
// the table below. Without a handler the result is left untouched.
void position(const FunctionCall& call)
{
    ASSound* sound = sound_of(call);
    SoundHandler* handler = get_sound_handler();
    if (sound != nullptr && handler != nullptr && call.result != nullptr) {
        call.result->setNumber(double(handler->getPosition(sound->getSoundId())));
    }
}

constexpr native_members::NativeMember kSoundMethods[] = {
    {"attachSound", attach_sound}, {"start", start},          {"stop", stop},
    {"setVolume", set_volume},     {"loadSound", load_sound},
};

}  // namespace assound_natives

ASSound::ASSound(Player* player, Character* target) : ASObject(player), mTarget(target)
{
    native_members::add_native_members(this, assound_natives::kSoundMethods);
    ASValue getter;
    getter.setNativeFunction(assound_natives::position);
    ASValue property;
    // The second value stands in the setter's place and holds no function, so only reading has a
    // native behind it.
    property.makeProperty(getter, ASValue());
    setBuiltinMember(String("position"), property);
}

ASSound::~ASSound()
{
    releaseLoaded();
}

// The reference can outlast the clip's life on stage, so a clip that is no longer alive counts as
// no target.
Character* ASSound::getLiveTarget()
{
    Character* target = mTarget.get();
    return target != nullptr && target->isAlive() ? target : nullptr;
}

// Releases only ids that came through adoptLoadedSound, which mLoaded records. It leaves mId and
// mLoaded as they are, so a caller must overwrite them at once or be the destructor; a second call
// would release the same id again.
void ASSound::releaseLoaded()
{
    if (!mLoaded || mId < 0) {
        return;
    }
    if (SoundHandler* handler = get_sound_handler()) {
        handler->release(mId);
    }
}

void ASSound::adoptLoadedSound(int32_t id)
{
    // Must come before the assignment, since mId is the only record of the old sound.
    releaseLoaded();
    mId = id;
    mLoaded = true;
}

void ASSound::create(const FunctionCall& call)
{
    // Stays null without an argument or an environment; the sound is still created.
    Character* target = nullptr;
    if (call.nargs >= 1 && call.env != nullptr) {
        target = native_members::display_object_of(call.env->findTargetByValue(call.arg(0)));
    }
    void* block = swf_new(sizeof(ASSound));
    const StrongRef<ASObject> sound(block != nullptr ? new (block) ASSound(call.player(), target) : nullptr);
    if (call.result != nullptr) {
        call.result->setObject(sound.get());
    }
}

}  // namespace swfcore
