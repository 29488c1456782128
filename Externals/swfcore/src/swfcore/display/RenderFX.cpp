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
#include "swfcore/script/Player.h"
#include "swfcore/swf/MovieDefImpl.h"

namespace swfcore {

RenderFX::RenderFX() = default;

RenderFX::~RenderFX()
{
    unload();
}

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
        mPlayer->initGlobals();
    }
    mRoot = mPlayer->loadFile(path);
    return mRoot.get() != nullptr;
}

void RenderFX::unload()
{
    mRoot = nullptr;
    if (mPlayer) {
        mPlayer->setRoot(nullptr);
        mPlayer->setRenderFX(nullptr);
    }
    mPlayer = nullptr;
    mMovieName = "";
}

void RenderFX::onScriptInitialized(ASObject* scriptClass)
{
    mListener->onScriptInitialized(scriptClass);
}

void RenderFX::forceFlashInputBehavior(bool on)
{
    if (on) {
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

void RenderFX::notifyFSCommand(const char* command, const char* arguments)
{
    mListener->onFSCommand(command, arguments);
}

RenderFX::CursorState& RenderFX::getCursorState(int32_t cursor)
{
    return mCursors[std::clamp(cursor, 0, kCursorCount - 1)];
}

void RenderFX::setViewport(int32_t x, int32_t y, int32_t width, int32_t height, int32_t scaleMode)
{
    if (!mRoot) {
        return;
    }
    const StrongRef<RootMovie> keep(mRoot);
    keep->setViewport(x, y, width, height, scaleMode);
}

}  // namespace swfcore
