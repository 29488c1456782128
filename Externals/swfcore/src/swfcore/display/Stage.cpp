#include "swfcore/display/Stage.h"

#include <cstring>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASCppFunction.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"

namespace swfcore {

namespace {

// Standard indices of the Stage's own properties.
constexpr int32_t kStageFrameWidthMember = 8;
constexpr int32_t kStageFrameHeightMember = 9;
constexpr int32_t kStageSizeWidthMember = 63;
constexpr int32_t kStageSizeHeightMember = 64;
constexpr int32_t kStageScaleModeMember = 65;
constexpr int32_t kStageAlignMember = 66;
constexpr int32_t kStageFocusMember = 97;
// The root movie's scale mode that shows the movie unscaled: the stage is
// then the viewport.
constexpr int32_t kStageNoScaleMode = 3;

}  // namespace

// Id -1 with no parent: the Stage counts as alive, like a movie's root.
Stage::Stage(Player* player) : DisplayObjectContainer(player, nullptr, -1, kStageId)
{
    if (player != nullptr) {
        setName(*player->internString(String("stage")));
    } else {
        setName(String("stage"));
    }
    setOnStage(true);
}

bool Stage::getStandardMember(int32_t index, ASValue& result)
{
    Player* player = getPlayer();
    if (player == nullptr) {
        return DisplayObjectContainer::getStandardMember(index, result);
    }
    RootMovie* root = player->getRootMovie();
    switch (index) {
    case kStageFrameWidthMember:
    case kStageFrameHeightMember:
        result.setNumber(index == kStageFrameWidthMember ? player->getRootFrameWidth() : player->getRootFrameHeight());
        return true;
    case kStageSizeWidthMember:
    case kStageSizeHeightMember: {
        const bool width = index == kStageSizeWidthMember;
        if (root != nullptr && root->getScaleMode() == kStageNoScaleMode) {
            int32_t viewport[4];
            root->getViewport(viewport);
            result.setNumber(width ? viewport[2] : viewport[3]);
        } else {
            result.setNumber(width ? player->getRootFrameWidth() : player->getRootFrameHeight());
        }
        return true;
    }
    case kStageScaleModeMember: {
        const int32_t mode = root != nullptr ? root->getScaleMode() : 0;
        result.setString(mode == 1 ? "NO_BORDER" : mode == 2 ? "SHOW_ALL" : "EXACT_FIT");
        return true;
    }
    case kStageFocusMember: {
        RenderFX* host = player->getRenderFX();
        Character* focus = host != nullptr ? host->getCursorState(0).focus.get() : nullptr;
        result.setObject(focus);
        return true;
    }
    default:
        return DisplayObjectContainer::getStandardMember(index, result);
    }
}

bool Stage::setStandardMember(int32_t index, const ASValue& value)
{
    Player* player = getPlayer();
    if (index == kStageAlignMember) {
        String scratch;
        const int32_t flags = alignmentFlags(value.toString(scratch).c_str());
        if (RootMovie* root = player != nullptr ? player->getRootMovie() : nullptr) {
            root->setAlignment(flags);
        }
        return true;
    }
    if (index == kStageFocusMember) {
        RenderFX* host = player != nullptr ? player->getRenderFX() : nullptr;
        ASObject* object = value.toObject();
        if (host != nullptr) {
            Character* target =
                object != nullptr && object->is(kCharacterClassId) ? static_cast<Character*>(object) : nullptr;
            host->setFocus(CharacterHandle(target), 0, false);
        }
        return true;
    }
    return DisplayObjectContainer::setStandardMember(index, value);
}

int32_t Stage::alignmentFlags(const char* text)
{
    if (text == nullptr) {
        return 0;
    }
    int32_t flags = 0;
    if (std::strchr(text, 'B') != nullptr) {
        flags = 1;
    } else if (std::strchr(text, 'T') != nullptr) {
        flags = 2;
    }
    if (std::strchr(text, 'L') != nullptr) {
        flags |= 0x10;
    } else if (std::strchr(text, 'R') != nullptr) {
        flags |= 0x20;
    }
    return flags;
}

ASObject* Stage::create(Player* player)
{
    void* block = swf_new(sizeof(Stage));
    return block != nullptr ? new (block) Stage(player) : nullptr;
}

void Stage::addRootSprite(Character* sprite)
{
    if (sprite == nullptr) {
        return;
    }
    const StrongRef<Character> keep(sprite);
    sprite->setName(String(kRootName));
    sprite->setParent(this);
    getDisplayList().addDisplayObject(sprite, kRootDepth, false, nullptr, nullptr, 1.0f, 0);
}

}  // namespace swfcore
