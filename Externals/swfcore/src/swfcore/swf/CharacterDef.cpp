#include "swfcore/swf/CharacterDef.h"

#include "swfcore/script/Player.h"

namespace swfcore {

CharacterDef::CharacterDef(Player* player, int32_t id) : ASObject(nullptr), mPlayerRef(player), mId(id) {}

}  // namespace swfcore
