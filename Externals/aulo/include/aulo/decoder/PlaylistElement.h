#pragma once

#include <cstdint>

namespace aulo {

// One entry of a native music playlist: a segment and how to play it.
struct PlaylistElement {
    int32_t segment = -1;
    int32_t type = 0;       // 0 from the file; a transition rule's type once a rule starts it
    int32_t startMode = 0;  // 1: from the segment's first frame, otherwise from its entry cue
    int32_t tail = 0;       // 1: the last pass plays on past the exit cue
    int32_t loopCount = 1;
};

}  // namespace aulo
