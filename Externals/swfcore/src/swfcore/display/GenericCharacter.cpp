#include "swfcore/display/GenericCharacter.h"

#include "zkf/core/Clock.h"

namespace swfcore {

GenericCharacter::GenericCharacter(Player* player, CharacterDef* definition, Character* parent, int32_t id)
    : Character(player, parent, id, kGenericId), mDefinition(definition)
{
    setNeedsAdvance(false);
    if (definition != nullptr) {
        definition->getBounds(mDefinitionBounds);
    }
}

void GenericCharacter::display()
{
    if (isVisible()) {
        refreshWorldTransforms();
    }
    if (mDefinition) {
        mDefinition->display(this);
    }
    runDisplayCallback();
}

Character* GenericCharacter::findTopmostAt(float x, float y)
{
    if (!mDefinition) {
        return nullptr;
    }
    Matrix inverse;
    inverse.setInverse(getMatrix());
    inverse.transformPoint(x, y, x, y);
    return mDefinition->pointTest(x, y) ? this : nullptr;
}

}  // namespace swfcore
