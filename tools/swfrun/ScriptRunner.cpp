#include "ScriptRunner.h"

#include <cstdio>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/PlayerClock.h"
#include "swfcore/core/String.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASFunction.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/SpriteStandIn.h"
#include "swfcore/script/abc_def.h"
#include "swfcore/script/as_3_function.h"
#include "swfcore/swf/ColorTransform.h"
#include "swfcore/swf/ExecuteTag.h"
#include "swfcore/swf/Matrix.h"

namespace swfrun {

namespace {

constexpr uint32_t kAS3Flag = 0x08;
// What a collection step may take each frame.
constexpr uint64_t kCollectionBudgetMs = 10;
// Room the entry script's environment has, as the root movie gives it.
constexpr int32_t kEntryStackSize = 1000;

bool is_raw_block(const std::vector<uint8_t>& bytes)
{
    // Minor version 16, major version 46, both little-endian.
    return bytes.size() >= 4 && bytes[0] == 16 && bytes[1] == 0 && bytes[2] == 46 && bytes[3] == 0;
}

// The block of a DoABC or tag 300 body: after the flags word and the name.
bool body_block(const std::vector<uint8_t>& body, std::vector<uint8_t>& block)
{
    size_t at = 4;
    while (at < body.size() && body[at] != 0) {
        ++at;
    }
    if (at >= body.size()) {
        return false;
    }
    block.assign(body.begin() + std::ptrdiff_t(at + 1), body.end());
    return true;
}

// The runner's clock: it moves only as the frames do, so that every run of
// a movie schedules its collections alike.
uint64_t sClockMs = 0;

uint64_t runner_clock()
{
    return sClockMs;
}

// One line per child, depth first, children indented under their parent:
// depth, character id, instance name, matrix (a b c d tx ty), colour
// transform (multiply and add of red, green, blue, alpha), ratio and clip
// depth.
void dump_children(swfcore::DisplayObjectContainer& container, int indent)
{
    swfcore::DisplayList& list = container.getDisplayList();
    for (int32_t i = 0; i < list.size(); ++i) {
        swfcore::Character* child = list.at(i);
        const swfcore::Matrix& m = child->getMatrix();
        const swfcore::ColorTransform& c = child->getColorTransform();
        std::printf(
            "%*sdepth %d id %d name \"%s\" matrix %g %g %g %g %g %g cxform %g %g %g %g %g %g %g %g ratio %g "
            "clip %d\n",
            indent, "", int(child->getDepth()), int(child->getId()), child->getName().c_str(), double(m.a), double(m.b),
            double(m.c), double(m.d), double(m.tx), double(m.ty), double(c.channels[0].mul), double(c.channels[0].add),
            double(c.channels[1].mul), double(c.channels[1].add), double(c.channels[2].mul), double(c.channels[2].add),
            double(c.channels[3].mul), double(c.channels[3].add), double(child->getRatio()),
            int(child->getClipDepth()));
        if (child->is(swfcore::Character::kContainerId)) {
            dump_children(*static_cast<swfcore::DisplayObjectContainer*>(child), indent + 2);
        }
    }
}

template <class T, class... Args>
swfcore::StrongRef<T> runner_make(Args&&... args)
{
    return swfcore::StrongRef<T>(new (swfcore::swf_new(sizeof(T))) T(static_cast<Args&&>(args)...));
}

}  // namespace

bool ScriptRunner::load(const char* path, const std::vector<uint8_t>& bytes, bool optimized, std::string& error)
{
    if (bytes.size() >= 8 && (bytes[0] == 'F' || bytes[0] == 'C') && bytes[1] == 'W' && bytes[2] == 'S') {
        return loadMovie(path, error);
    }
    Block block;
    block.optimized = optimized;
    if (is_raw_block(bytes)) {
        block.bytes = bytes;
    } else if (!body_block(bytes, block.bytes)) {
        error = "neither a SWF file, a bytecode block nor a DoABC body";
        return false;
    }
    mBlocks.push_back(std::move(block));
    return true;
}

bool ScriptRunner::loadMovie(const char* path, std::string& error)
{
    mMoviePath = path;
    mMovie = mPlayer.createMovie(path);
    if (mMovie.get() == nullptr || !mMovie->hasHeader()) {
        error = "the movie cannot be read";
        return false;
    }
    if (mMovie->isReadCut()) {
        error = "the movie's data stops before its end";
        return false;
    }
    mFrameCount = mMovie->getFrameCount();
    mAS3 = (mMovie->getFileAttributes() & kAS3Flag) != 0;
    if (mAS3 && mMovie->getABC() == nullptr) {
        error = "the movie has no bytecode the player accepts";
        return false;
    }
    return true;
}

bool ScriptRunner::run(int32_t frames)
{
    if (!mAS3) {
        mPlayer.initGlobals();
    }
    return mMovie.get() != nullptr ? runMovie(frames) : runBlocks(frames);
}

bool ScriptRunner::runMovie(int32_t frames)
{
    const swfcore::MillisecondClock previousClock = swfcore::set_time_ms_clock(runner_clock);
    sClockMs = 0;
    // The Player reuses the definition read by load: the file is read once.
    swfcore::StrongRef<swfcore::RootMovie> movie = mPlayer.loadFile(mMoviePath.c_str());
    swfcore::SpriteInstance* root = movie.get() != nullptr ? movie->getRootSpriteInstance() : nullptr;
    if (root == nullptr) {
        swfcore::set_time_ms_clock(previousClock);
        return false;
    }
    const swfcore::StrongRef<swfcore::SpriteInstance> keepRoot(root);
    // The root movie's first frame runs the entry script, then constructs
    // the root as the movie's own class (the one SymbolClass binds to
    // character 0), or as a MovieClip, which builds its first frame.
    const float period = movie->getFramePeriod();
    for (int32_t frame = 0; frame < frames; ++frame) {
        sClockMs += uint64_t(period * 1000.0f);
        // The first advance runs a frame from the full accumulator; later
        // ones get exactly one period.
        movie->advance(frame == 0 ? 0.0f : period, false);
        if (mDumpDisplayList) {
            std::printf("frame %d (timeline frame %d)\n", int(frame), int(root->getCurrentFrame()));
            dump_children(*root, 2);
            std::fflush(stdout);
        }
        if (mFrameHook) {
            mFrameHook(frame, *movie);
        }
    }
    mPlayer.setRoot(nullptr);
    swfcore::set_time_ms_clock(previousClock);
    return true;
}

bool ScriptRunner::runBlocks(int32_t frames)
{
    auto root = runner_make<swfcore::SpriteStandIn>(&mPlayer, mFrameCount > 0 ? mFrameCount : 1);
    mPlayer.setRoot(root.get());
    std::vector<swfcore::StrongRef<swfcore::abc_def>> definitions;
    bool refused = false;
    for (const Block& block : mBlocks) {
        auto abc = runner_make<swfcore::abc_def>(&mPlayer, "block");
        if (abc->readBlock(block.bytes.data(), int32_t(block.bytes.size()), block.optimized)) {
            definitions.push_back(abc);
        } else {
            refused = true;
        }
    }
    if (!definitions.empty() && !refused) {
        definitions.back()->runScripts(root.get(), kEntryStackSize);
    }
    for (int32_t frame = 0; frame < frames; ++frame) {
        mPlayer.beginCollection();
        root->markAlive();
        mPlayer.getClassRegistry().markAlive();
        if (mPlayer.getGlobal() != nullptr) {
            mPlayer.getGlobal()->markAlive();
        }
        mPlayer.collectGarbage(swfcore::get_time_ms() + kCollectionBudgetMs);
    }
    mPlayer.setRoot(nullptr);
    return !refused;
}

}  // namespace swfrun
