#pragma once

#include <cstdint>

namespace aulo {

// The playlist records of a native music file, as stored.

// "Plst": one playlist.
struct PlaylistRecord {
    uint32_t mode = 0;      // 0: the groups one after another; otherwise one element of each in turn
    int32_t loopCount = 1;  // passes over all groups; negative: endless
};

// "Grps": one group of a playlist.
struct PlaylistGroupRecord {
    uint32_t playlist = 0;
    uint32_t reserved = 0;
    uint32_t kind = 0;    // 0: elements in order; otherwise weighted random
    int32_t window = -1;  // random: recent elements kept from the next pick; -1 all but one
    int32_t loopCount = 1;
    int32_t playCount = -1;  // elements handed out before the group resets; negative: endless
};

// "Grpe": one element of a playlist, handed out by one of its groups.
struct PlaylistElementRecord {
    uint32_t playlist = 0;
    uint32_t element = 0;  // its position among the playlist's elements
    uint32_t group = 0;
    int32_t segment = -1;
    int32_t startMode = 0;
    int32_t tail = 0;
    int32_t loopCount = 1;
    uint32_t weight = 1;  // random groups
};

}  // namespace aulo
