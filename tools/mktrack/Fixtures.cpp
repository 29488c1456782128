// The test tracks `mktrack fixtures` writes; README.md lists what each is for.
#include <cstdio>

#include "Core/TrackFileFormat.h"
#include "Mktrack.h"

namespace mktrack {

namespace {

struct NamedLayout {
    const char* fileName;
    // A turtle string (closed loops from cell 0 heading +z), or layout lines.
    bool turtle;
    const char* text;
    // The first element is where laps count, though its template has no
    // start flag (a loop of corners only).
    bool startOnFirst = false;
};

// The smallest loop's straight, whose last lane point (0, 0, 75 world) is
// where the lists after it start: a straight half a tile further on has its
// first lane point there.
const NamedLayout kNamedLayouts[] = {
    {"rectangle.trk", false,
     "# Three tiles by one inside; the first straight on the far side is placed\n"
     "# facing back and driven reversed.\n"
     "TRK_START 0 0 0 0\n"
     "TRK_STRAIGHT 0 0 1 0\n"
     "TRK_STRAIGHT 0 0 2 0\n"
     "TRK_CORNER_POS 0 0 3 0\n"
     "TRK_STRAIGHT 1 0 3 3 reversed\n"
     "TRK_CORNER_POS 2 0 3 1\n"
     "TRK_STRAIGHT 2 0 2 2\n"
     "TRK_STRAIGHT 2 0 1 2\n"
     "TRK_STRAIGHT 2 0 0 2\n"
     "TRK_CORNER_POS 2 0 -1 2\n"
     "TRK_STRAIGHT 1 0 -1 3\n"
     "TRK_CORNER_POS 0 0 -1 3\n"},
    {"hairpin_pos.trk", true, "FSHSSH"},
    {"hairpin_neg.trk", true, "FSJSSJ"},
    {"four_corners.trk", true, "RRRR", true},
    {"straight_into_corners.trk", true, "FSSSRRSSSSRR"},
    {"link_merge.trk", false,
     "# List 0 is a closed loop; list 1 starts where list 0's walk ends (the\n"
     "# last lane point of its first element) and turns away.\n"
     "TRK_START 0 0 0 0\n"
     "TRK_STRAIGHT 0 0 1 0\n"
     "TRK_STRAIGHT 0 0 2 0\n"
     "TRK_STRAIGHT 0 0 3 0\n"
     "TRK_CORNER_POS 0 0 4 0\n"
     "TRK_CORNER_POS 1 0 4 1\n"
     "TRK_STRAIGHT 1 0 3 2\n"
     "TRK_STRAIGHT 1 0 2 2\n"
     "TRK_STRAIGHT 1 0 1 2\n"
     "TRK_STRAIGHT 1 0 0 2\n"
     "TRK_CORNER_POS 1 0 -1 2\n"
     "TRK_CORNER_POS 0 0 -1 3\n"
     "list\n"
     "TRK_STRAIGHT 0 0 0.5 0\n"
     "TRK_CORNER_NEG 0 0 1.5 0\n"
     "TRK_STRAIGHT -1 0 1.5 3\n"
     "TRK_STRAIGHT -2 0 1.5 3\n"},
    {"branch.trk", false,
     "# List 0's walk ends where lists 1 and 2 both start: one turns away, the\n"
     "# other runs straight on.\n"
     "TRK_START 0 0 0 0\n"
     "TRK_STRAIGHT 0 0 1 0\n"
     "TRK_STRAIGHT 0 0 2 0\n"
     "TRK_STRAIGHT 0 0 3 0\n"
     "TRK_CORNER_POS 0 0 4 0\n"
     "TRK_CORNER_POS 1 0 4 1\n"
     "TRK_STRAIGHT 1 0 3 2\n"
     "TRK_STRAIGHT 1 0 2 2\n"
     "TRK_STRAIGHT 1 0 1 2\n"
     "TRK_STRAIGHT 1 0 0 2\n"
     "TRK_CORNER_POS 1 0 -1 2\n"
     "TRK_CORNER_POS 0 0 -1 3\n"
     "list\n"
     "TRK_STRAIGHT 0 0 0.5 0\n"
     "TRK_CORNER_NEG 0 0 1.5 0\n"
     "TRK_STRAIGHT -1 0 1.5 3\n"
     "list\n"
     "TRK_STRAIGHT 0 0 0.5 0\n"
     "TRK_STRAIGHT 0 0 1.5 0\n"
     "TRK_STRAIGHT 0 0 2.5 0\n"},
    {"slopes.trk", true, "FUSRRDSSRR"},
    {"stunt.trk", true, "FSXSRRSSSSRR"},
};

constexpr int kRandomLoops = 50;

}  // namespace

std::vector<Fixture> MakeFixtures(const Catalogue& catalogue)
{
    std::vector<Fixture> fixtures;
    for (const NamedLayout& named : kNamedLayouts) {
        try {
            const Layout layout = named.turtle ? WalkTurtle(catalogue, named.text, true)
                                               : ParseLayoutLines(catalogue, named.text, named.fileName);
            TrackRecord track = MakeTrack(layout);
            if (named.startOnFirst) {
                track.front().front().flags |= TrackFileFormat::kFlagStart;
            }
            fixtures.push_back({named.fileName, EncodeTrack(track)});
        } catch (const Failure& failure) {
            throw Failure(std::string(named.fileName) + ": " + failure.what());
        }
    }
    for (int i = 1; i <= kRandomLoops; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "random_%02d.trk", i);
        try {
            const Layout layout = WalkTurtle(catalogue, RandomLoopLetters(static_cast<uint64_t>(i)), true);
            fixtures.push_back({name, EncodeTrack(MakeTrack(layout))});
        } catch (const Failure& failure) {
            throw Failure(std::string(name) + ": " + failure.what());
        }
    }
    return fixtures;
}

}  // namespace mktrack
