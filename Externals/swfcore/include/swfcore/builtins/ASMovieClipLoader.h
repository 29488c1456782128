#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/core/WeakRef.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/WeakListenerList.h"

namespace swfcore {

class Character;
class EventId;
class MovieDefImpl;
class RootMovie;

// The ActionScript 2 MovieClipLoader (class id 42). loadClip reads the movie
// at once; the root movie's per-frame advance (the loader joins it with its
// first addListener) then puts the movie in its target's place and tells
// the listeners: onLoadInit, onLoadProgress and onLoadComplete. A loader no
// listener was ever added to is never advanced, so its loads never land.
class ASMovieClipLoader : public ASObject {
public:
    static constexpr int32_t kMovieClipLoaderId = 42;

    struct Load {
        StrongRef<MovieDefImpl> definition;
        WeakRef<Character> target;
        // The display object made for this load; none until it lands.
        WeakRef<Character> instance;
        // Set once the movie landed (or found no target to land in), so
        // an instance that died later is not made again.
        bool landed = false;
    };

    explicit ASMovieClipLoader(Player* player);

    bool is(int32_t classId) const override { return classId == kMovieClipLoaderId || ASObject::is(classId); }
    void advance(float deltaSeconds) override;
    void pushReferents(Player& player) override;
    void clearRefs(int32_t mark) override;

    WeakListenerList& getListeners() { return mListeners; }
    int32_t getPendingLoadCount() const { return mPending.size(); }

    // Listeners are kept weakly; the loader joins the root movie's advance
    // list (once, however often this is called).
    void addListener(ASObject* listener);
    // Reads the movie at `path`: true with a pending load into `target`
    // and onLoadStart told, false with onLoadError(undefined, "URLNotFound").
    bool loadClip(const char* path, Character* target);

    // The global MovieClipLoader: a new loader without listeners or loads.
    static void create(const FunctionCall& call);

protected:
    ~ASMovieClipLoader() override = default;

private:
    RootMovie* rootMovie() const;
    void tellListeners(uint8_t event, const Array<ASValue>& args);

    WeakListenerList mListeners;
    Array<Load> mPending;
};

inline void as_global_moviecliploader_ctor(const FunctionCall& call)
{
    ASMovieClipLoader::create(call);
}

}  // namespace swfcore
