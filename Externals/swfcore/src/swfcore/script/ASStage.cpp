/*
 * Reports the Player's root frame width and height as standard members 8 and 9, read afresh on
 * each request.
 */
#include "swfcore/script/ASStage.h"

#include "swfcore/core/String.h"
#include "swfcore/script/Player.h"

namespace swfcore {

namespace {

// Standard indices of "_width"/"width" and "_height"/"height".
constexpr int32_t kWidthMember = 8;
constexpr int32_t kHeightMember = 9;

}  // namespace

// Creates both names as members with the value 1.
ASStage::ASStage(Player* player) : ASObject(player)
{
    setMemberByName(String("width"), ASValue(1));
    setMemberByName(String("height"), ASValue(1));
}

bool ASStage::getStandardMember(int32_t index, ASValue& result)
{
    Player* player = getPlayer();
    // False leaves result untouched, for any other index or without a Player.
    if (player == nullptr || (index != kWidthMember && index != kHeightMember)) {
        return false;
    }
    result.setNumber(index == kWidthMember ? player->getRootFrameWidth() : player->getRootFrameHeight());
    return true;
}

}  // namespace swfcore
