#pragma once

#include "swfcore/script/Player.h"

namespace swfcore {

// Counts one nested call of a Player for its lifetime. A scope opened past
// the Player's depth limit is not entered (the Player has logged it) and the
// call must then be skipped. Without a Player nothing is counted.
class CallDepthScope {
public:
    explicit CallDepthScope(Player* player) : mPlayer(player)
    {
        if (mPlayer != nullptr && !mPlayer->enterCall()) {
            mPlayer = nullptr;
            mEntered = false;
        }
    }
    ~CallDepthScope()
    {
        if (mPlayer != nullptr) {
            mPlayer->leaveCall();
        }
    }
    CallDepthScope(const CallDepthScope&) = delete;
    CallDepthScope& operator=(const CallDepthScope&) = delete;

    bool entered() const { return mEntered; }

private:
    Player* mPlayer;
    bool mEntered = true;
};

}  // namespace swfcore
