#pragma once

#include <cstdint>

#include "swfcore/swf/MovieDefinition.h"

namespace swfcore {

// The definition a DefineSprite tag (39) reads: a timeline of its own inside
// a movie. Everything shared with the file (dictionaries, exports, version,
// frame rate) is asked of the owning movie; tags inside the sprite that
// would add to those tables are refused with a message and kept nowhere.
class SpriteDefinition : public MovieDefinition {
public:
    // A null owner makes an empty definition, complete at once: one frame
    // whose playlist holds a tag that does nothing.
    SpriteDefinition(Player* player, MovieDefinition* owner);

    bool is(int32_t classId) const override { return classId == kSpriteDefinitionId || MovieDefinition::is(classId); }

    // Reads the rest of the open DefineSprite tag after the sprite id.
    void read(Stream& in);

    int32_t getVersion() const override { return mOwner != nullptr ? mOwner->getVersion() : 0; }
    float getFrameRate() const override { return mOwner != nullptr ? mOwner->getFrameRate() : 0.0f; }
    float getWidthPixels() const override { return 1.0f; }
    float getHeightPixels() const override { return 1.0f; }

    // A sprite whose root is the parent's root.
    Character* createCharacterInstance(Character* parent, int32_t id) override;

    CharacterDef* getCharacterDef(int32_t id) override;
    CharacterDef* getFont(int32_t id) override;
    CharacterDef* getBitmapCharacter(int32_t id) override;
    CharacterDef* getSoundSample(int32_t id) override;
    CharacterDef* getExportedResource(const char* name) override;

    void addCharacter(int32_t id, CharacterDef* definition) override;
    void addFont(int32_t id, CharacterDef* font) override;
    void addBitmapCharacter(int32_t id, CharacterDef* bitmap) override;
    void addSoundSample(int32_t id, CharacterDef* sample) override;
    void exportResource(const char* name, int32_t id, CharacterDef* resource) override;
    void addInitAction(int32_t spriteId, ExecuteTag* tag) override;
    void addImport(MovieDefImpl*, const char*, int32_t) override {}
    void registerSymbolClass(const char*, int32_t) override {}
    // Symbol classes are bound in the movie's table.
    void attachSymbolClass(ASObject* instance, int32_t characterId) override
    {
        if (mOwner != nullptr) {
            mOwner->attachSymbolClass(instance, characterId);
        }
    }
    void addScene(int32_t, const char*) override {}
    void addFrameLabelData(int32_t, const char*) override {}
    void setABC(const char*, abc_def*) override {}
    // Reports a label already in use before moving it to the newer frame.
    void addFrameName(const char* label) override;

private:
    // Not owned: the movie's dictionary holds this definition.
    MovieDefinition* mOwner;
};

}  // namespace swfcore
