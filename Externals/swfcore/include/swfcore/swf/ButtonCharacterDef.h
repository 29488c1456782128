#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/display/FilterRecord.h"
#include "swfcore/script/ActionBuffer.h"
#include "swfcore/swf/CharacterDef.h"
#include "swfcore/swf/ColorTransform.h"
#include "swfcore/swf/Matrix.h"
#include "swfcore/swf/SoundInfo.h"

namespace swfcore {

class MovieDefinition;
class Stream;

// One character of a button: what it shows at which depth in which of the
// states, and whether it belongs to the hit area.
struct ButtonRecord {
    bool hasBlendMode = false;
    bool hasFilterList = false;
    bool hitTest = false;
    bool down = false;
    bool over = false;
    bool up = false;
    int32_t characterId = 0;
    // Looked up when the first instance is built and kept with the shared
    // definition.
    CharacterDef* definition = nullptr;
    // Read but not used for ordering: children follow the record order.
    int32_t depth = 0;
    Matrix matrix;
    ColorTransform colorTransform;
    // Read but not applied by buttons.
    Array<FilterRecord> filters;
    int32_t blendMode = 0;

    // False at the end byte of the list.
    bool read(Stream& in, int32_t tagCode);
    // Whether the record shows in the state (0 Up, 1 Down, 2 Over).
    bool isActive(int32_t mouseState) const
    {
        return (mouseState == 0 && up) || (mouseState == 1 && down) || (mouseState == 2 && over);
    }
};

// A list of actions run on the transitions or the key its conditions name.
struct ButtonAction {
    // The BUTTONCONDACTION flags; the key press code sits in bits 9 to 15.
    int32_t conditions = 0;
    Array<ActionBuffer> actions;

    void read(Stream& in, int32_t tagCode);
};

struct ButtonSoundInfo {
    // 0: no sound.
    uint16_t soundId = 0;
    CharacterDef* sound = nullptr;
    SoundInfo info;
};

// DefineButton and DefineButton2, with the sounds of DefineButtonSound.
class ButtonCharacterDef : public CharacterDef {
public:
    // The transitions of the sound entries, in DefineButtonSound order.
    enum SoundSlot : int32_t { kSoundRollOut = 0, kSoundRollOver = 1, kSoundPress = 2, kSoundRelease = 3 };
    static constexpr int32_t kSoundCount = 4;
    // The button's class id among definitions: only that of a character
    // definition, so that nothing takes it for a sprite or a shape.
    bool is(int32_t classId) const override { return classId == kCharacterDefId; }

    ButtonCharacterDef(Player* player, int32_t id);

    // Tags 7 and 34 read records and condition actions; tag 17 the sounds.
    void read(Stream& in, int32_t tagCode, MovieDefinition* movie);
    // Defined with the instance in display.
    Character* createCharacterInstance(Character* parent, int32_t id) override;
    // Whether some condition action waits for a key.
    bool hasKeyPressHandler() const;

    bool isMenu() const { return mMenu; }
    Array<ButtonRecord>& records() { return mRecords; }
    Array<ButtonAction>& actions() { return mActions; }
    // Null without a DefineButtonSound, else kSoundCount entries.
    ButtonSoundInfo* sounds() { return mSounds.size() > 0 ? mSounds.data() : nullptr; }

private:
    void readDefineButton2(Stream& in);
    void readSounds(Stream& in, MovieDefinition* movie);

    bool mMenu = false;
    Array<ButtonRecord> mRecords;
    Array<ButtonAction> mActions;
    Array<ButtonSoundInfo> mSounds;
};

// DefineButton (7) and DefineButton2 (34): a new definition in the dictionary.
void button_character_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);
// DefineButtonSound (17): the sounds of a button defined before; any other
// id is ignored.
void button_sound_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);

}  // namespace swfcore
