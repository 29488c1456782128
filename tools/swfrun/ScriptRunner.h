#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "swfcore/core/StrongRef.h"
#include "swfcore/swf/MovieDefImpl.h"

namespace swfcore {
class ASObject;
class Player;
class RootMovie;
}  // namespace swfcore

namespace swfrun {

// Runs the scripts of a movie without a window. A movie runs through its
// root movie: the Player makes it (loadFile) and builds its first frame,
// the bytecode's entry script runs once on it, the root is made an
// instance of the movie's class (SymbolClass, character 0) whose
// constructor then runs on it, and then each frame is one advance of the
// root movie by the frame period, on a clock of the runner's that moves by
// the same period. A bytecode block or body runs with a stand-in root
// object as this and steps a collection cycle with a 10 ms budget a frame.
//
// Inputs: a raw bytecode block, a DoABC or tag 300 body (the flags word and
// the name before the block), or a SWF file (FWS or CWS), which the
// Player loads (createMovie, then loadFile) through the host's file opener: the movie's
// bytecode block (the last DoABC or tag 300 of the file), its ActionScript 3
// attribute, the class SymbolClass binds to the movie itself and the DoAction
// tags of each frame are what runs.
class ScriptRunner {
public:
    explicit ScriptRunner(swfcore::Player& player) : mPlayer(player) {}

    // False, with the reason in `error`, for an input that is refused.
    // `bytes` are the contents of the file at `path`; `optimized` says a
    // raw block or a body has the layout of tag 300.
    bool load(const char* path, const std::vector<uint8_t>& bytes, bool optimized, std::string& error);
    // False when the player refused one of the blocks (it logged why).
    bool run(int32_t frames);
    // After each frame of a movie, prints its display list (see the .cpp).
    void setDumpDisplayList(bool on) { mDumpDisplayList = on; }
    // Called after each frame of a movie has run, with the frame's index
    // (from 0) and the root movie, e.g. to draw it.
    using FrameHook = std::function<void(int32_t frame, swfcore::RootMovie& movie)>;
    void setFrameHook(FrameHook hook) { mFrameHook = std::move(hook); }

private:
    struct Block {
        std::vector<uint8_t> bytes;
        bool optimized = false;
    };
    bool loadMovie(const char* path, std::string& error);
    bool runMovie(int32_t frames);
    bool runBlocks(int32_t frames);

    swfcore::Player& mPlayer;
    std::vector<Block> mBlocks;
    // A movie input, as the reader made it; its playlists hold the frame
    // actions.
    swfcore::StrongRef<swfcore::MovieDefImpl> mMovie;
    std::string mMoviePath;
    bool mAS3 = true;
    int32_t mFrameCount = 1;
    bool mDumpDisplayList = false;
    FrameHook mFrameHook;
};

}  // namespace swfrun
