/*
 * Places a shared definition on the stage as a character that needs no advance of its own: drawing
 * and hit tests are passed on to the definition, and a missing definition draws nothing and is
 * never hit.
 */
#include "swfcore/display/GenericCharacter.h"

#include "zkf/core/Clock.h"

namespace swfcore {

GenericCharacter::GenericCharacter(Player* player, CharacterDef* definition, Character* parent, int32_t id)
    : Character(player, parent, id, kGenericId), mDefinition(definition)
{
    setNeedsAdvance(false);
    setPendingConstruction(false);
    if (definition != nullptr) {
        definition->getBounds(mDefinitionBounds);
    }
}

void GenericCharacter::refreshDefinitionBounds()
{
    // The bounds are a copy, so a change in the definition shows only after this call.
    if (mDefinition) {
        mDefinition->getBounds(mDefinitionBounds);
    }
}

void GenericCharacter::display()
{
    const uint64_t start = zkf::GetMicroseconds();
    if (isVisible()) {
        refreshWorldTransforms();
        if (mDefinition) {
            mDefinition->display(this);
        }
        runDisplayCallback();
    }
    setLastDisplayTime(int32_t(uint32_t(zkf::GetMicroseconds() - start)));
}

Character* GenericCharacter::findTopmostAt(float x, float y)
{
    if (!mDefinition) {
        return nullptr;
    }
    // The point is moved into the definition's space, in place, before the test.
    getInverseMatrix().transformPoint(x, y, x, y);
    return mDefinition->pointTest(x, y) ? this : nullptr;
}

}  // namespace swfcore
