/*
 * Loads movies into clips for script and reports the course of each load to listeners. loadClip
 * asks the player for a movie definition, queues a record in mPending and announces the start.
 * advance, called through the root movie's advance list, walks that queue: it puts a movie into
 * its target once a first frame is loaded, then sends progress and completion events and drops
 * finished records. addListener puts the loader on the advance list, and advance takes it off when
 * the queue is empty. unloadClip and getProgress bypass the queue and work on the clip they are
 * given.
 */
#include "swfcore/builtins/ASMovieClipLoader.h"

#include <new>

#include "swfcore/builtins/NativeMembers.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/String.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/EventId.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/VariablePath.h"
#include "swfcore/swf/MovieDefImpl.h"

namespace swfcore {

namespace asmovieclip_loader_natives {

// Gives null when `this` is not a loader; the natives below then return and leave the call's
// result untouched.
ASMovieClipLoader* loader_of(const FunctionCall& call)
{
    return as_cast<ASMovieClipLoader::kMovieClipLoaderId, ASMovieClipLoader>(call.thisObject);
}

void set_result(const FunctionCall& call, bool value)
{
    if (call.result != nullptr) {
        call.result->setBool(value);
    }
}

void add_listener(const FunctionCall& call)
{
    ASMovieClipLoader* loader = loader_of(call);
    if (loader == nullptr) {
        return;
    }
    if (call.nargs != 1) {
        set_result(call, false);
        return;
    }
    loader->addListener(call.arg(0).toObject());
    set_result(call, true);
}

void remove_listener(const FunctionCall& call)
{
    ASMovieClipLoader* loader = loader_of(call);
    if (loader == nullptr) {
        return;
    }
    if (call.nargs != 1) {
        set_result(call, false);
        return;
    }
    if (ASObject* listener = call.arg(0).toObject()) {
        loader->getListeners().remove(listener);
    }
    // True even if the argument was no object or was not listed; only a wrong argument count gives
    // false.
    set_result(call, true);
}

void load_clip(const FunctionCall& call)
{
    ASMovieClipLoader* loader = loader_of(call);
    if (loader == nullptr) {
        return;
    }
    Player* player = call.player();
    if (call.nargs != 2 || player == nullptr) {
        set_result(call, false);
        return;
    }
    String scratch;
    const String path = makeFilePath(player->getWorkingDirectory(), call.arg(0).toString(scratch));
    // A target that cannot be resolved stays null and does not stop the load: the events still go
    // out, and advance() only skips the placing.
    Character* target =
        call.env != nullptr ? native_members::display_object_of(call.env->findTargetByValue(call.arg(1))) : nullptr;
    set_result(call, loader->loadClip(path.c_str(), target));
}

void unload_clip(const FunctionCall& call)
{
    if (loader_of(call) == nullptr) {
        return;
    }
    if (call.nargs != 1 || call.env == nullptr) {
        set_result(call, false);
        return;
    }
    call.env->loadMovie(String(), call.arg(0));
    set_result(call, true);
}

void get_progress(const FunctionCall& call)
{
    if (loader_of(call) == nullptr || call.result == nullptr) {
        return;
    }
    // A wrong argument count or a non-sprite leaves `sprite` null, which leaves `block` and
    // `progress` null too, so the single test below covers those cases and a failed allocation.
    // Past that test `sprite` is known to be valid.
    SpriteInstance* sprite = call.nargs == 1 ? native_members::sprite_of(call.arg(0).toObject()) : nullptr;
    void* block = sprite != nullptr ? swf_new(sizeof(ASObject)) : nullptr;
    const StrongRef<ASObject> progress(block != nullptr ? new (block) ASObject(call.player()) : nullptr);
    if (!progress) {
        call.result->setObject(nullptr);
        return;
    }
    progress->setMemberByName(String("bytesLoaded"), ASValue(double(sprite->getBytesLoaded())));
    progress->setMemberByName(String("bytesTotal"), ASValue(double(sprite->getBytesTotal())));
    call.result->setObject(progress.get());
}

constexpr native_members::NativeMember kLoaderMethods[] = {
    {"addListener", add_listener}, {"removeListener", remove_listener}, {"loadClip", load_clip},
    {"unloadClip", unload_clip},   {"getProgress", get_progress},
};

}  // namespace asmovieclip_loader_natives

ASMovieClipLoader::ASMovieClipLoader(Player* player) : ASObject(player)
{
    native_members::add_native_members(this, asmovieclip_loader_natives::kLoaderMethods);
}

RootMovie* ASMovieClipLoader::rootMovie() const
{
    Player* player = getPlayer();
    return player != nullptr ? player->getRootMovie() : nullptr;
}

void ASMovieClipLoader::addListener(ASObject* listener)
{
    mListeners.add(listener);
    if (RootMovie* root = rootMovie()) {
        root->getAdvanceList().add(this);
    }
}

bool ASMovieClipLoader::loadClip(const char* path, Character* target)
{
    Player* player = getPlayer();
    MovieDefImpl* definition = player != nullptr ? player->createMovie(path) : nullptr;
    Array<ASValue> args;
    // The first argument is the slot where advance() later passes the loaded instance; no instance
    // exists at this point.
    args.push_back(ASValue());
    if (definition == nullptr) {
        args.push_back(ASValue("URLNotFound"));
        tellListeners(EventId::kLoadError, args);
        return false;
    }
    Load load;
    load.definition = definition;
    load.target = target;
    // Queued before listeners hear of the start, so a handler that calls loadClip again appends
    // behind this record.
    mPending.push_back(load);
    tellListeners(EventId::kLoadStart, args);
    return true;
}

// The event carries a pointer to `args`, so the array has to outlive the notify call.
void ASMovieClipLoader::tellListeners(uint8_t event, const Array<ASValue>& args)
{
    mListeners.notify(EventId(event, &args));
}

void ASMovieClipLoader::advance(float /*deltaSeconds*/)
{
    // Listeners run script that may let go of the loader, so it holds a reference to itself for
    // the whole pass.
    const StrongRef<ASObject> keep(this);
    if (mPending.empty()) {
        if (RootMovie* root = rootMovie()) {
            root->getAdvanceList().remove(this);
        }
        return;
    }
    // Handlers may start further loads, which append: those wait for the
    // next advance, and the records before them keep their places.
    int32_t remaining = mPending.size();
    // `i` moves only past records that stay. With A finished and B half loaded, A is removed at
    // index 0, B slides into index 0 and is handled next, then `i` becomes 1 and `remaining` is
    // used up, so a C appended by a handler is left for later.
    int32_t i = 0;
    while (remaining-- > 0 && i < mPending.size()) {
        // A reference of its own keeps the definition usable while handlers run, whatever happens
        // to the record.
        const StrongRef<MovieDefImpl> definition = mPending[i].definition;
        Array<ASValue> args;
        // Taken before the movie lands: on the landing advance it is null.
        args.push_back(ASValue(mPending[i].instance.get()));
        if (!definition) {
            mPending.removeAt(i);
            continue;
        }
        if (definition->getLoadedFrames() >= 1 && !mPending[i].landed) {
            Character* target = mPending[i].target.get();
            SpriteInstance* sprite =
                target != nullptr && target->isAlive() ? native_members::sprite_of(target) : nullptr;
            if (sprite != nullptr) {
                mPending[i].instance = sprite->replaceWithMovie(definition.get());
            }
            // Set even when the target was dead or no sprite, so the init event goes out once for
            // each load and placing is not tried again.
            mPending[i].landed = true;
            tellListeners(EventId::kLoadInit, args);
        }
        const int32_t loaded = definition->getBytesLoaded();
        const int32_t total = int32_t(definition->getFileLength());
        // The array grows in place: init saw only the instance, while progress and complete get
        // the instance, the loaded bytes and the total.
        args.push_back(ASValue(double(loaded)));
        args.push_back(ASValue(double(total)));
        tellListeners(EventId::kLoadProgress, args);
        // 300 of 1000 bytes keeps the record for the next advance; 1000 of 1000 falls through to
        // completion. A small movie that is already whole can send init, progress and complete in
        // one pass.
        if (loaded < total) {
            ++i;
            continue;
        }
        tellListeners(EventId::kLoadComplete, args);
        mPending.removeAt(i);
    }
}

void ASMovieClipLoader::pushReferents(Player& player)
{
    // Listeners stay weak: a loader does not keep them alive.
    ASObject::pushReferents(player);
    for (Load& load : mPending) {
        if (load.definition) {
            player.pushMarked(load.definition.get());
        }
    }
}

void ASMovieClipLoader::clearRefs(int32_t mark)
{
    ASObject::clearRefs(mark);
    // The definitions are counted references: a live loader keeps them
    // (a loader made during the cycle may not have marked them yet), a
    // dead one lets its loads go.
    if (getMark() < mark) {
        // A mark below the current one means this cycle did not reach the loader: with mark 7, a
        // loader still at 6 drops its queue.
        mPending.clear();
    }
}

// A failed allocation gives script a null object rather than leaving the result unset.
void ASMovieClipLoader::create(const FunctionCall& call)
{
    void* block = swf_new(sizeof(ASMovieClipLoader));
    const StrongRef<ASObject> loader(block != nullptr ? new (block) ASMovieClipLoader(call.player()) : nullptr);
    if (call.result != nullptr) {
        call.result->setObject(loader.get());
    }
}

}  // namespace swfcore
