// loadMovie's replacements of a sprite by a movie file or a picture file.
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/HostInterface.h"
#include "swfcore/display/PendingLoadQueue.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/render/BitmapInfo.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/BitmapCharacterDef.h"
#include "swfcore/swf/MovieDefImpl.h"

namespace swfcore {

ASObject* SpriteInstance::replaceWithMovieFile(const String& path)
{
    Player* player = getPlayer();
    MovieDefImpl* movie = player != nullptr ? player->createMovie(path.c_str()) : nullptr;
    // A file whose data stops before its end (the reader has said so) is no
    // movie to show: the clip stays rather than give way to a partial one.
    if (movie == nullptr || movie->isReadCut()) {
        return nullptr;
    }
    return replaceWithMovie(movie);
}

ASObject* SpriteInstance::replaceWithImageFile(const String& path)
{
    Player* player = getPlayer();
    RenderHandler* handler = get_render_handler();
    if (player == nullptr || handler == nullptr || getParent() == nullptr) {
        return nullptr;
    }
    bool fromHost = true;
    TextureSize size;
    tessel::video::ITexture* texture = load_texture(path.c_str(), &fromHost, &size);
    if (texture == nullptr) {
        return nullptr;
    }
    // The bitmap holds its own reference to the texture.
    const StrongRef<BitmapInfo> bitmap(handler->createBitmapInfo(handler->describeTexture(texture)));
    release_loaded_texture(texture, fromHost);
    void* block = bitmap ? swf_new(sizeof(BitmapCharacterDef)) : nullptr;
    if (block == nullptr) {
        return nullptr;
    }
    const StrongRef<BitmapCharacterDef> definition(new (block) BitmapCharacterDef(player, 0, bitmap.get()));
    // The parent makes a generic character of the definition and puts it in
    // this sprite's place, with the sprite's name, depth and transforms.
    return replaceWithCharacter(definition.get());
}

}  // namespace swfcore
