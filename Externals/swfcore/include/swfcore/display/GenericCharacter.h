#pragma once

#include <cstdint>

#include "swfcore/core/StrongRef.h"
#include "swfcore/display/Character.h"
#include "swfcore/swf/CharacterDef.h"
#include "swfcore/swf/Rect.h"

namespace swfcore {

// The instance of a definition without a class of its own (a shape, a
// static text, a morph shape): the definition draws and hit-tests it. It
// never wants advances and needs no construction step.
class GenericCharacter : public Character {
public:
    GenericCharacter(Player* player, CharacterDef* definition, Character* parent, int32_t id);

    bool is(int32_t classId) const override { return classId == kGenericId || Character::is(classId); }
    // Draws the definition when visible; the time it took is recorded
    // either way.
    void display() override;
    // The point test: the point (in the parent's space), mapped into the
    // definition's space, hits its pixels.
    Character* findTopmostAt(float x, float y) override;
    Character* pointTest(float x, float y) { return findTopmostAt(x, y); }
    // The definition's pixels decide, whatever the flag says.
    bool hitTestPoint(float x, float y, bool /*shapeFlag*/) override { return findTopmostAt(x, y) != nullptr; }
    CharacterDef* getCharacterDef() override { return mDefinition.get(); }
    const Rect& getDefinitionBounds() const { return mDefinitionBounds; }
    // The definition's bounds read again (a drawing grew).
    void refreshDefinitionBounds();

protected:
    ~GenericCharacter() override = default;

private:
    StrongRef<CharacterDef> mDefinition;
    Rect mDefinitionBounds;
};

}  // namespace swfcore
