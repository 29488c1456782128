#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "swfcore/core/StrongRef.h"
#include "swfcore/swf/MovieDefImpl.h"

namespace swfcore {
class ASObject;
class Player;
}  // namespace swfcore

namespace swfrun {

// Runs the scripts of a movie without a window, as the root movie will
// once the movie reader exists: every bytecode block is read in order, the
// last block's entry script runs once with a stand-in root object as this,
// the root is made an instance of the movie's class (SymbolClass, character
// 0) whose constructor then runs on it, and each frame then runs its frame actions (movies without the
// ActionScript 3 bit) and steps a collection cycle with a 10 ms budget.
//
// Inputs: a raw bytecode block, a DoABC or tag 300 body (the flags word and
// the name before the block), or a SWF file (FWS or CWS), which the
// player's movie reader reads through the host's file opener: the movie's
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

private:
    struct Block {
        std::vector<uint8_t> bytes;
        bool optimized = false;
    };
    bool loadMovie(const char* path, std::string& error);
    void constructDocumentClass(swfcore::ASObject* root);

    swfcore::Player& mPlayer;
    std::vector<Block> mBlocks;
    // A movie input, as the reader made it; its playlists hold the frame
    // actions.
    swfcore::StrongRef<swfcore::MovieDefImpl> mMovie;
    bool mAS3 = true;
    // The class SymbolClass links to the movie itself (character 0).
    std::string mDocumentClass;
    int32_t mFrameCount = 1;
};

}  // namespace swfrun
