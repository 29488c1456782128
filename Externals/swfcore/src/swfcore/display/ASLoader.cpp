#include "swfcore/display/ASLoader.h"

#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/MovieDefImpl.h"

namespace swfcore {

namespace {

// Standard indices of "contentLoaderInfo", "content" and "loader".
constexpr int32_t kLoaderInfoPropertyIndex = 84;
constexpr int32_t kLoaderContentPropertyIndex = 85;
constexpr int32_t kLoaderPropertyIndex = 86;

}  // namespace

ASLoader::ASLoader(Player* player) : DisplayObjectContainer(player, nullptr, 0, kLoaderId)
{
    if (player == nullptr) {
        return;
    }
    ASObject* made = player->getClassRegistry().createInstance(String("flash.display"), String("LoaderInfo"));
    if (made != nullptr && made->is(ASLoaderInfo::kLoaderInfoId)) {
        loaderInfo = static_cast<ASLoaderInfo*>(made);
        loaderInfo->loader = this;
    } else if (made != nullptr) {
        // Not ours to keep: let the count take it.
        const StrongRef<ASObject> drop(made);
    }
}

ASLoader::~ASLoader()
{
    content = nullptr;
    definition = nullptr;
    loaderInfo = nullptr;
}

void ASLoader::pushReferents(Player& player)
{
    DisplayObjectContainer::pushReferents(player);
    player.pushMarked(loaderInfo.get());
}

bool ASLoader::getStandardMember(int32_t index, ASValue& result)
{
    if (index == kLoaderInfoPropertyIndex) {
        result.setObject(loaderInfo.get());
        return true;
    }
    if (index == kLoaderContentPropertyIndex) {
        result.setObject(content.get());
        return true;
    }
    return DisplayObjectContainer::getStandardMember(index, result);
}

bool ASLoaderInfo::getStandardMember(int32_t index, ASValue& result)
{
    ASLoader* owner = loader.get();
    if (index == kLoaderPropertyIndex) {
        result.setObject(owner);
        return true;
    }
    if (index == kLoaderContentPropertyIndex) {
        result.setObject(owner != nullptr ? owner->content.get() : nullptr);
        return true;
    }
    return ASEventDispatcher::getStandardMember(index, result);
}

}  // namespace swfcore
