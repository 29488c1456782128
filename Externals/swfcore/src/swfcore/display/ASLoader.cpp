/*
 * Loads a movie or a picture for a script and shows it as the loader's child. load() drops the
 * previous content, builds a movie's sprite on the spot, and queues a request on the root movie.
 * The request carries complete() as its callback, which wraps a delivered texture in a Bitmap and
 * then announces "complete" on the LoaderInfo. The loader and its LoaderInfo refer to each other,
 * and the info answers "content" through the loader.
 */
#include "swfcore/display/ASLoader.h"

#include <new>
#include <string>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/ProfilerCategories.h"
#include "swfcore/display/ASBitmap.h"
#include "swfcore/display/ASBitmapData.h"
#include "swfcore/display/PendingLoadQueue.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/script/ASEvent.h"
#include "zkf/core/ProfilerScope.h"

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
    // The registry answers a plain ASObject, so the class is checked before the static cast.
    // loaderInfo can therefore stay null, and its users must allow for that.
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
    // The content goes before the definition its sprite was built from.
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

void ASLoader::unload()
{
    if (Character* current = content.get()) {
        // Keeps the character alive while the display list lets go of it.
        const StrongRef<Character> keep(current);
        // The content may already have left the list by another way, so it is removed only when
        // found there.
        if (getDisplayList().indexOf(current) >= 0) {
            getDisplayList().removeCharacter(current);
        }
    }
    invalidateBitmapCache();
    content = nullptr;
}

void ASLoader::load(const String& requestUrl)
{
    unload();
    Player* player = getPlayer();
    // Plain joining with no separator added: "ui/" and "a.swf" give "ui/a.swf", so the directory
    // must bring its own slash.
    std::string path = player != nullptr ? player->getWorkingDirectory().c_str() : "";
    path += requestUrl.c_str();
    url = String(path.c_str());
    const zkf::debugger::ProfilerScope scope("[SwfCore] ASLoader::load", path.c_str(),
                                             get_profiler_category(SPC_LOADING));
    if (player == nullptr) {
        return;
    }
    bool isMovie = false;
    // Matches anywhere in the joined path and minds the case: "a.swf?x=1" counts as a movie,
    // "A.SWF" does not.
    if (path.find(".swf") != std::string::npos) {
        definition = player->createMovie(path.c_str());
        // Nothing is queued on this exit, so no "complete" event follows; the old content is
        // already gone.
        if (!definition) {
            return;
        }
        void* block = swf_new(sizeof(SpriteInstance));
        if (block == nullptr) {
            return;
        }
        // Its own root, under the loader.
        const StrongRef<SpriteInstance> sprite(new (block)
                                                   SpriteInstance(player, definition.get(), nullptr, nullptr, -1));
        // Under the loader while its first actions run; addChild then puts
        // it on the list (it takes only children without a parent).
        sprite->setParent(this);
        // The init actions run before construct(), and both see the loader as the parent.
        sprite->doInitActions();
        sprite->construct(ASValue());
        sprite->setParent(nullptr);
        content = sprite.get();
        addChild(sprite.get());
        isMovie = true;
    } else if (path.find(".xml") != std::string::npos) {
        // The old content has been unloaded, but no request is queued and no event follows.
        return;
    }
    RootMovie* root = player->getRootMovie();
    // Without a root movie there is no queue to use; a sprite added above stays on the list all
    // the same.
    void* block = root != nullptr ? swf_new(sizeof(PendingLoad)) : nullptr;
    if (block == nullptr) {
        return;
    }
    auto* request = new (block) PendingLoad();
    request->path = url;
    request->loader = this;
    // Movies are queued too, although their sprite is already in place: complete() is what sends
    // their event.
    request->isMovie = isMovie;
    request->complete = &ASLoader::complete;
    root->getPendingLoads().enqueue(request);
}

void ASLoader::complete(ASObject* object, tessel::video::ITexture* texture)
{
    if (object == nullptr || !object->is(kLoaderId)) {
        return;
    }
    auto* loader = static_cast<ASLoader*>(object);
    Player* player = loader->getPlayer();
    RenderHandler* handler = get_render_handler();
    // Without a texture the content is left as it is and the event below still goes out.
    if (texture != nullptr && player != nullptr && handler != nullptr) {
        loader->definition = nullptr;
        ClassRegistry& registry = player->getClassRegistry();
        // Strong references hold the new objects, so whatever is not adopted below is released at
        // the end of the block.
        const StrongRef<ASObject> bitmap(registry.createInstance(String("flash.display"), String("Bitmap")));
        const StrongRef<ASObject> data(registry.createInstance(String("flash.display"), String("BitmapData")));
        const StrongRef<BitmapInfo> info(handler->createBitmapInfo(handler->describeTexture(texture)));
        if (bitmap && data && info && bitmap->is(Character::kBitmapId) && data->is(ASBitmapData::kBitmapDataId)) {
            // Must precede setBitmapData, which reads the width and height from the data at once;
            // the other way round the quad would get the size from before this call.
            static_cast<ASBitmapData*>(data.get())->setBitmap(info.get(), info->getWidth(), info->getHeight());
            auto* shown = static_cast<ASBitmap*>(bitmap.get());
            shown->setBitmapData(data.get());
            loader->content = shown;
            loader->addChild(shown);
        }
    }
    // Sent after the child is in place, so a listener that reads "content" finds the new bitmap.
    if (ASLoaderInfo* info = loader->loaderInfo.get()) {
        const StrongRef<ASEvent> event = Character::fetchEvent(player, "complete", false);
        if (event) {
            info->dispatchEvent(event.get());
        }
    }
}

bool ASLoaderInfo::getStandardMember(int32_t index, ASValue& result)
{
    ASLoader* owner = loader.get();
    if (index == kLoaderPropertyIndex) {
        result.setObject(owner);
        return true;
    }
    if (index == kLoaderContentPropertyIndex) {
        // Read from the loader at each call, so the answer follows load() and unload(); null once
        // there is no loader.
        result.setObject(owner != nullptr ? owner->content.get() : nullptr);
        return true;
    }
    return ASEventDispatcher::getStandardMember(index, result);
}

}  // namespace swfcore
