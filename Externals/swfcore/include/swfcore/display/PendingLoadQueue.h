#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/core/String.h"
#include "swfcore/core/WeakRef.h"

namespace tessel::video {
class ITexture;
}

namespace swfcore {

class ASObject;
class Player;
struct TextureSize;

// One load a script asked for (a movie or an image), completed on the root
// movie's next advance. The loader is held weakly: one destroyed before then
// gets nothing.
struct PendingLoad {
    // What the loader hears: its texture (null for a movie).
    using Completion = void (*)(ASObject* loader, tessel::video::ITexture* texture);

    String path;
    WeakRef<ASObject> loader;
    Completion complete = nullptr;
    // An image's texture, one reference held through the host.
    tessel::video::ITexture* texture = nullptr;
    bool isMovie = false;
    // False when the texture came from the engine's texture manager, whose
    // reference goes back to the texture itself rather than to the host.
    bool textureFromHost = true;
};

// The texture of an image by name: the host's when it supplies one, else
// the texture the engine's texture manager (of the library's driver) has
// or loads under that name; null when neither has it. The caller owns one
// reference: through the host when `fromHost` comes back true, else on the
// texture (release_loaded_texture gives either back). With `size` the host
// is asked through its sized form, which hands back the texture's size.
tessel::video::ITexture* load_texture(const char* name, bool* fromHost = nullptr, TextureSize* size = nullptr);
void release_loaded_texture(tessel::video::ITexture* texture, bool fromHost);

// The loads of one root movie waiting for its next advance.
class PendingLoadQueue {
public:
    // How long destruction keeps running queued tasks for loads still in
    // flight before it gives up.
    static constexpr uint32_t kDefaultDrainLimitMs = 5000;

    PendingLoadQueue() = default;
    // Runs the framework's queued tasks (and the host's pending engine
    // work) on this thread until none is left, then frees what is pending.
    // The tasks can only run here: this is the thread that pumps them, so
    // merely waiting for them would never end.
    ~PendingLoadQueue();
    PendingLoadQueue(const PendingLoadQueue&) = delete;
    PendingLoadQueue& operator=(const PendingLoadQueue&) = delete;

    void setPlayer(Player* player) { mPlayer = player; }
    // Takes the request (made with swf_new); an image's texture is asked of
    // the host at once.
    void enqueue(PendingLoad* request);
    // Completes every request in queue order whose loader still lives, and
    // frees them all.
    void process();
    int32_t size() const { return mRequests.size(); }

    // The bound of the drain on destruction, for tests.
    static void setDrainLimitMs(uint32_t ms);

private:
    static void release(PendingLoad* request);

    WeakRef<Player> mPlayer;
    Array<PendingLoad*> mRequests;
};

}  // namespace swfcore
