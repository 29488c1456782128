/*
 * Base for definitions that characters on display are created from. Instances come from the owning
 * player when there is one; otherwise a generic character is built directly.
 */
#include "swfcore/swf/CharacterDef.h"

#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/display/GenericCharacter.h"
#include "swfcore/script/Player.h"

namespace swfcore {

CharacterDef::CharacterDef(Player* player, int32_t id) : ASObject(nullptr), mPlayerRef(player), mId(id) {}

Character* CharacterDef::createCharacterInstance(Character* parent, int32_t id)
{
    if (Player* player = getPlayer()) {
        return player->createGenericCharacter(this, parent, id);
    }
    // A definition made outside any Player (tests, tools) still draws.
    void* block = swf_new(sizeof(GenericCharacter));
    // Returns null when memory runs out, so callers must check.
    return block != nullptr ? new (block) GenericCharacter(getPlayer(), this, parent, id) : nullptr;
}

}  // namespace swfcore
