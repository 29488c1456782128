// The host object's movie and handle operations. RenderFX is declared with
// the Player, which calls it; what it does with movies and display objects
// sits here, above both.
#include "swfcore/script/RenderFX.h"

#include <algorithm>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/Library.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/render/BitmapInfo.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/BitmapCharacterDef.h"
#include "swfcore/swf/MovieDefImpl.h"

namespace swfcore {

RenderFX::RenderFX()
{
    registerFrameworkReceiver();
}

// Stops receiving framework calls before teardown begins, then lets unload() do the bulk of the
// release. unload() leaves pendingClicked alone because a later update may still deliver it; no
// update follows here, so the destructor clears it.
RenderFX::~RenderFX()
{
    unregisterFrameworkReceiver();
    unload();
    for (CursorState& cursor : mCursors) {
        cursor.pendingClicked = nullptr;
    }
}

// Replaces whatever is loaded, even when path is null, since unload() runs first. Returns true
// only when a root movie was made. If loadFile() fails, the new Player and the movie name stay in
// place until the next load() or unload().
bool RenderFX::load(const char* path, LibraryContext* context)
{
    unload();
    if (path == nullptr) {
        return false;
    }
    mMovieName = path;
    void* block = swf_new(sizeof(Player));
    if (block == nullptr) {
        return false;
    }
    // The library's context unless the game names another.
    mPlayer = StrongRef<Player>(new (block) Player(context != nullptr ? context : get_library_context()));
    mPlayer->setRenderFX(this);
    mPlayer->setWorkingDirectoryFromPath(path);
    // Reading first tells which script machine the movie needs: only
    // ActionScript 2 movies get the AS2 global object and Stage.
    if (mPlayer->createMovie(path) != nullptr && !mPlayer->isAS3()) {
        // Must come before loadFile(), which runs the root's frame 0 tags for a non-AS3 movie;
        // scripts there may already need the globals.
        mPlayer->initGlobals();
    }
    // createMovie() above left the definition in the Player's cache, so loadFile() finds it by the
    // same path and does not read the file again.
    mRoot = mPlayer->loadFile(path);
    return mRoot.get() != nullptr;
}

void RenderFX::unload()
{
    if (RenderHandler* handler = get_render_handler()) {
        handler->releaseTextures();
    }
    // A pending "clicked" notice waits for the next update.
    for (CursorState& cursor : mCursors) {
        cursor.focus = nullptr;
        cursor.over = nullptr;
        cursor.pressTarget = nullptr;
        cursor.pressOrigin = nullptr;
    }
    // Assigning an empty array would keep the storage.
    mPathQueue.reserve(0);
    mPathNext.reserve(0);
    // The root is let go while mPlayer still holds the Player. The Player's own links are cut
    // next, so if another reference keeps it alive it no longer points back at this object.
    mRoot = nullptr;
    if (mPlayer) {
        mPlayer->setRoot(nullptr);
        mPlayer->setRenderFX(nullptr);
    }
    mPlayer = nullptr;
    mMovieName = "";
}

// Swaps the root under the same Player. Null or the current root changes nothing, so cursor state
// survives; a new root clears it, as focus and press targets belong to the old one.
void RenderFX::adoptRoot(RootMovie* root)
{
    if (root == nullptr || root == mRoot.get()) {
        return;
    }
    for (CursorState& cursor : mCursors) {
        cursor.focus = nullptr;
        cursor.over = nullptr;
        cursor.pressTarget = nullptr;
        cursor.pressOrigin = nullptr;
    }
    mRoot = root;
    if (mPlayer) {
        mPlayer->setRootMovie(root);
    }
}

void RenderFX::onScriptInitialized(ASObject* scriptClass)
{
    mListener->onScriptInitialized(scriptClass);
}

void RenderFX::forceFlashInputBehavior(bool on)
{
    if (on) {
        // Repeated calls with true save the mode only once. From mode M, on, on, off ends at M;
        // without this test the second call would save kFlashInputBehavior over M.
        if (mInputMode != kFlashInputBehavior) {
            mSavedInputMode = mInputMode;
            mInputMode = kFlashInputBehavior;
        }
        return;
    }
    if (mSavedInputMode != 0) {
        mInputMode = mSavedInputMode;
    }
}

CharacterHandle RenderFX::getRootHandle()
{
    return CharacterHandle(mRoot ? mRoot->getRootSprite() : nullptr);
}

// Every cached movie that exports a bitmap under this name gets the texture, not only the root's.
// A null size keeps each bitmap's present width and height.
void RenderFX::replaceTexture(const char* name, tessel::video::ITexture* texture, const TextureSize* size)
{
    SpriteInstance* top = mRoot ? mRoot->getRootSpriteInstance() : nullptr;
    if (name == nullptr || texture == nullptr || !mPlayer || top == nullptr || top->getDefinition() == nullptr) {
        return;
    }
    MovieCache& cache = mPlayer->getMovieCache();
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        ASObject* movie = cache.entryAt(it.index()).value.get();
        if (movie == nullptr || !movie->is(CharacterDef::kMovieDefinitionId)) {
            continue;
        }
        CharacterDef* resource = static_cast<MovieDefImpl*>(movie)->getExportedResource(name);
        if (resource == nullptr || !resource->is(BitmapCharacterDef::kBitmapCharacterDefId)) {
            continue;
        }
        BitmapInfo* bitmap = static_cast<BitmapCharacterDef*>(resource)->getBitmapInfo();
        if (bitmap == nullptr) {
            continue;
        }
        bitmap->setTexture(texture, size != nullptr ? size->width : bitmap->getWidth(),
                           size != nullptr ? size->height : bitmap->getHeight());
    }
}

void RenderFX::notifyFSCommand(const char* command, const char* arguments)
{
    mListener->onFSCommand(command, arguments);
}

// The one cursor operation that must answer something: an index outside
// names the nearest cursor.
RenderFX::CursorState& RenderFX::getCursorState(int32_t cursor)
{
    // For example, -1 gives cursor 0 and kCursorCount gives kCursorCount - 1.
    return mCursors[std::clamp(cursor, 0, kCursorCount - 1)];
}

void RenderFX::setViewport(int32_t x, int32_t y, int32_t width, int32_t height, int32_t scaleMode)
{
    if (!mRoot) {
        return;
    }
    // Holds the root for the whole call, even if mRoot is reassigned meanwhile.
    const StrongRef<RootMovie> keep(mRoot);
    keep->setViewport(x, y, width, height, scaleMode);
}

}  // namespace swfcore
