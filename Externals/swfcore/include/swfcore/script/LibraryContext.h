#pragma once

#include "swfcore/core/Array.h"

namespace swfcore {

class Player;

// The process-wide context of the players: for now only the list of live
// Players, which each Player joins at construction and leaves when destroyed.
class LibraryContext {
public:
    LibraryContext() = default;
    LibraryContext(const LibraryContext&) = delete;
    LibraryContext& operator=(const LibraryContext&) = delete;

    void addPlayer(Player* player) { mPlayers.push_back(player); }
    void removePlayer(Player* player) { mPlayers.removeValue(player); }
    const Array<Player*>& getPlayers() const { return mPlayers; }

private:
    Array<Player*> mPlayers;
};

}  // namespace swfcore
