/*
 * Defines a sprite: a movie definition with its own frames and tags but no dictionary of its own.
 * Lookups of characters, fonts, bitmaps, sounds and exports go to the owner, while attempts to add
 * any of them are logged and dropped. A sprite with an owner gets its frames from read; one
 * without an owner is a finished one-frame sprite as soon as it is constructed.
 */
#include "swfcore/swf/SpriteDefinition.h"

#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/Stream.h"
#include "swfcore/core/String.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/ExecuteTag.h"

namespace swfcore {

namespace {

// The one tag of an empty sprite's frame.
class NothingTag : public ExecuteTag {
public:
    void execute(SpriteInstance*) override {}
    int getCode() const override { return -1; }
};

}  // namespace

SpriteDefinition::SpriteDefinition(Player* player, MovieDefinition* owner) : MovieDefinition(player, 0), mOwner(owner)
{
    // An owned sprite is left unfilled here, because read sets its frame count and runs its tags.
    if (owner != nullptr) {
        return;
    }
    setFrameCount(1);
    mPlaylists[0].push_back(make_execute_tag<NothingTag>());
    mLoadedFrames = 1;
    onShowFrame();
}

void SpriteDefinition::read(Stream& in)
{
    // This end belongs to the sprite's own tag and bounds the loop over the tags inside it.
    const int32_t end = in.getTagEndPosition();
    setFrameCount(in.readU16());
    readTagLoop(in, end, false);
}

Character* SpriteDefinition::createCharacterInstance(Character* parent, int32_t id)
{
    SpriteInstance* root = nullptr;
    // The class check guards the cast; with no parent, or one that isn't a sprite, root stays
    // null.
    if (parent != nullptr && parent->is(SpriteInstance::kSpriteClassId)) {
        root = static_cast<SpriteInstance*>(parent)->getRootSprite();
    }
    void* block = swf_new(sizeof(SpriteInstance));
    return block != nullptr ? new (block) SpriteInstance(getPlayer(), this, root, parent, id) : nullptr;
}

CharacterDef* SpriteDefinition::getCharacterDef(int32_t id)
{
    // The owner may be a sprite too, so a lookup climbs from owner to owner until it reaches a
    // definition that answers for itself.
    return mOwner != nullptr ? mOwner->getCharacterDef(id) : nullptr;
}

CharacterDef* SpriteDefinition::getFont(int32_t id)
{
    return mOwner != nullptr ? mOwner->getFont(id) : nullptr;
}

CharacterDef* SpriteDefinition::getBitmapCharacter(int32_t id)
{
    return mOwner != nullptr ? mOwner->getBitmapCharacter(id) : nullptr;
}

CharacterDef* SpriteDefinition::getSoundSample(int32_t id)
{
    return mOwner != nullptr ? mOwner->getSoundSample(id) : nullptr;
}

CharacterDef* SpriteDefinition::getExportedResource(const char* name)
{
    return mOwner != nullptr ? mOwner->getExportedResource(name) : nullptr;
}

void SpriteDefinition::addCharacter(int32_t, CharacterDef*)
{
    log_error("addCharacter tag appears in sprite tags!\n");
}

void SpriteDefinition::addFont(int32_t, CharacterDef*)
{
    log_error("addFont tag appears in sprite tags!\n");
}

void SpriteDefinition::addBitmapCharacter(int32_t, CharacterDef*)
{
    log_error("add_bc appears in sprite tags!\n");
}

void SpriteDefinition::addSoundSample(int32_t, CharacterDef*)
{
    log_error("add sam appears in sprite tags!\n");
}

void SpriteDefinition::exportResource(const char*, int32_t, CharacterDef*)
{
    log_error("can't export from sprite\n");
}

void SpriteDefinition::addInitAction(int32_t, ExecuteTag* tag)
{
    log_error("SpriteDefinition::addInitAction called!  Ignored.\n");
    // The caller has handed the tag over and nothing here stores it, so it must be destroyed or it
    // would leak.
    destroyTag(tag);
}

void SpriteDefinition::addFrameName(const char* label)
{
    int32_t oldFrame = 0;
    // A repeated label is only reported; the base class still receives it below.
    if (getLabeledFrame(label, &oldFrame)) {
        log_error("addFrameName(%d, '%s') -- frame name already assigned to frame %d; overriding\n", mLoadedFrames,
                  label, oldFrame);
    }
    MovieDefinition::addFrameName(label);
}

}  // namespace swfcore
