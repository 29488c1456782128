// Movie files from the fuzzer played as the player plays them: the host
// serves the bytes as the one file there is, Player::loadFile reads it,
// makes the root movie (with the AS3 stage, or the first frame's tags for
// AS2) and the root advances a few frames. So the frame scripts of both
// interpreters, every script of the bytecode blocks, the movie's own class
// and the classes bound to sprites are constructed, and the display list
// takes what the frames place, move and remove. A small instruction budget
// ends scripts that loop; whatever the movie does must end with log lines,
// never a crash, a hang or a leak.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/HostInterface.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/PlayerClock.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/MovieDefImpl.h"
#include "swfcore/swf/TagLoaders.h"
#include "zkf/io/MemoryStream.h"

namespace {

constexpr const char* kMoviePath = "fuzz.swf";
constexpr uint32_t kAS3Flag = 0x08;
// Frames each movie plays: the first constructs the root, the others run
// the frame scripts and timeline tags after it.
constexpr int kFrames = 4;
// Instructions all the scripts of one input may run, over every frame.
constexpr int64_t kInstructionBudget = 20000;

// Serves the fuzzer's bytes under kMoviePath and nothing else, so that
// imports and loads of other files find none; formats and drops every
// message.
class PlayHost : public swfcore::HostInterface {
public:
    zkf::Stream* openFile(const char* path, const char*) override
    {
        if (path == nullptr || std::strcmp(path, kMoviePath) != 0) {
            return nullptr;
        }
        auto* stream = new zkf::MemoryStream(const_cast<uint8_t*>(mData), uint32_t(mSize), false);
        return stream;
    }
    int print(int, const char* text) override { return int(std::strlen(text)); }

    const uint8_t* mData = nullptr;
    size_t mSize = 0;
};

PlayHost sHost;

// Frames move the clock, not the wall: every run of an input is the same.
uint64_t sClockMs = 0;
uint64_t play_clock()
{
    return sClockMs;
}

bool start_library()
{
    swfcore::init_library(&sHost);
    swfcore::register_all_tag_loaders();
    swfcore::set_time_ms_clock(play_clock);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = start_library();
    (void)started;
    if (size > (1u << 22)) {
        return 0;
    }
    sHost.mData = data;
    sHost.mSize = size;
    sClockMs = 0;
    {
        swfcore::StrongRef<swfcore::Player> player(new (swfcore::swf_new(sizeof(swfcore::Player))) swfcore::Player());
        player->setInstructionBudget(kInstructionBudget);
        // The movie is read once: loadFile takes the definition read here
        // from the player's cache. AS2 movies need the global object first.
        swfcore::MovieDefImpl* movie = player->createMovie(kMoviePath);
        if (movie != nullptr && movie->hasHeader()) {
            if ((movie->getFileAttributes() & kAS3Flag) == 0) {
                player->initGlobals();
            }
            swfcore::StrongRef<swfcore::RootMovie> root = player->loadFile(kMoviePath);
            swfcore::SpriteInstance* sprite = root.get() != nullptr ? root->getRootSpriteInstance() : nullptr;
            if (sprite != nullptr) {
                const swfcore::StrongRef<swfcore::SpriteInstance> keep(sprite);
                const float period = root->getFramePeriod();
                for (int frame = 0; frame < kFrames; ++frame) {
                    sClockMs += uint64_t(period * 1000.0f);
                    root->advance(frame == 0 ? 0.0f : period, false);
                }
            }
            player->setRoot(nullptr);
        }
    }
    sHost.mData = nullptr;
    sHost.mSize = 0;
    return 0;
}
