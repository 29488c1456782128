#include "swfcore/swf/ButtonCharacterDef.h"

#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/Stream.h"
#include "swfcore/swf/MovieDefinition.h"

namespace swfcore {

namespace {

constexpr int32_t kTagDefineButton = 7;
constexpr int32_t kTagDefineButtonSound = 17;
constexpr int32_t kTagDefineButton2 = 34;
// DefineButton's one action list runs on release (OverDownToOverUp).
constexpr int32_t kReleaseCondition = 0x08;

}  // namespace

bool ButtonRecord::read(Stream& in, int32_t tagCode)
{
    const uint8_t flags = in.readU8();
    if (flags == 0) {
        return false;
    }
    hasBlendMode = (flags & 0x20) != 0;
    hasFilterList = (flags & 0x10) != 0;
    hitTest = (flags & 0x08) != 0;
    down = (flags & 0x04) != 0;
    over = (flags & 0x02) != 0;
    up = (flags & 0x01) != 0;
    characterId = in.readU16();
    depth = in.readU16();
    matrix.read(in);
    in.align();
    if (tagCode == kTagDefineButton2) {
        colorTransform.readRGBA(in);
        in.align();
        if (hasFilterList) {
            read_filter_list(in, filters);
        }
        if (hasBlendMode) {
            blendMode = in.readU8();
        }
    }
    return true;
}

void ButtonAction::read(Stream& in, int32_t tagCode)
{
    conditions = tagCode == kTagDefineButton ? kReleaseCondition : in.readU16();
    ActionBuffer buffer;
    buffer.read(in);
    actions.push_back(buffer);
}

ButtonCharacterDef::ButtonCharacterDef(Player* player, int32_t id) : CharacterDef(player, id) {}

void ButtonCharacterDef::read(Stream& in, int32_t tagCode, MovieDefinition* movie)
{
    if (tagCode == kTagDefineButtonSound) {
        readSounds(in, movie);
        return;
    }
    if (tagCode == kTagDefineButton2) {
        readDefineButton2(in);
        return;
    }
    // A record list that runs into the tag end stops there: the stream
    // answers zeros past it, which read as the end byte.
    for (;;) {
        ButtonRecord record;
        if (!record.read(in, tagCode)) {
            break;
        }
        mRecords.push_back(record);
    }
    ButtonAction action;
    action.read(in, tagCode);
    mActions.push_back(action);
}

void ButtonCharacterDef::readDefineButton2(Stream& in)
{
    mMenu = in.readU8() != 0;
    const int32_t actionOffset = in.readU16();
    const int32_t listStart = in.getPosition();
    const int32_t tagEnd = in.getTagEndPosition();
    for (;;) {
        ButtonRecord record;
        if (!record.read(in, kTagDefineButton2)) {
            break;
        }
        mRecords.push_back(record);
    }
    if (actionOffset == 0) {
        return;
    }
    // The offset counts from the offset field itself, and each size from
    // the start of its own action. A start outside the tag (a corrupt
    // offset or size) ends the list with the actions read so far, so the
    // bytes of other tags are never run as actions.
    int32_t start = listStart - 2 + actionOffset;
    for (;;) {
        if (start < listStart || start >= tagEnd) {
            if (start != tagEnd) {
                log_error("error: DefineButton2 %d: a condition action starts outside the tag\n", getId());
            }
            return;
        }
        in.seek(start);
        const int32_t size = in.readU16();
        ButtonAction action;
        action.read(in, kTagDefineButton2);
        mActions.push_back(action);
        if (size == 0 || in.getPosition() >= tagEnd) {
            return;
        }
        start += size;
    }
}

void ButtonCharacterDef::readSounds(Stream& in, MovieDefinition* movie)
{
    mSounds.resize(0);
    mSounds.resize(kSoundCount);
    for (int32_t i = 0; i < kSoundCount; ++i) {
        ButtonSoundInfo& entry = mSounds[i];
        entry.soundId = in.readU16();
        if (entry.soundId == 0) {
            continue;
        }
        entry.sound = movie != nullptr ? movie->getSoundSample(entry.soundId) : nullptr;
        entry.info.read(in);
    }
}

bool ButtonCharacterDef::hasKeyPressHandler() const
{
    for (const ButtonAction& action : mActions) {
        if ((action.conditions & 0xFE00) != 0) {
            return true;
        }
    }
    return false;
}

void button_character_loader(Stream& in, int32_t tagCode, MovieDefinition* definition)
{
    const int32_t id = in.readU16();
    void* memory = swf_new(sizeof(ButtonCharacterDef));
    if (memory == nullptr) {
        return;
    }
    StrongRef<ButtonCharacterDef> button(new (memory) ButtonCharacterDef(definition->getPlayer(), id));
    button->read(in, tagCode, definition);
    definition->addCharacter(id, button.get());
}

void button_sound_loader(Stream& in, int32_t tagCode, MovieDefinition* definition)
{
    const int32_t id = in.readU16();
    CharacterDef* found = definition->getCharacterDef(id);
    // Only buttons answer this dynamic type: every other definition is a
    // class of its own.
    ButtonCharacterDef* button = dynamic_cast<ButtonCharacterDef*>(found);
    if (button == nullptr) {
        return;
    }
    button->read(in, tagCode, definition);
}

}  // namespace swfcore
