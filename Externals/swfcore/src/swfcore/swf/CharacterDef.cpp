#include "swfcore/swf/CharacterDef.h"

#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/display/GenericCharacter.h"
#include "swfcore/script/Player.h"

namespace swfcore {

CharacterDef::CharacterDef(Player* player, int32_t id) : ASObject(nullptr), mPlayerRef(player), mId(id) {}

Character* CharacterDef::createCharacterInstance(Character* parent, int32_t id)
{
    void* block = swf_new(sizeof(GenericCharacter));
    return block != nullptr ? new (block) GenericCharacter(getPlayer(), this, parent, id) : nullptr;
}

}  // namespace swfcore
