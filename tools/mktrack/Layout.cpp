// Layouts: the line form (one placed element per line) and the turtle form (one
// letter per element, each placed where the one before it leaves).
#include <cmath>
#include <cstdlib>
#include <locale>
#include <set>
#include <sstream>
#include <utility>

#include "Core/TrackFileFormat.h"
#include "Mktrack.h"

namespace mktrack {

namespace {

// Cos and sin of q quarter turns, exactly.
constexpr int kQuarterCos[4] = {1, 0, -1, 0};
// Both tables take an index of 0 to 3, so a turn count goes through Quarter first. Whole numbers
// keep halves exact, where std::sin of a rounded pi would leave a small error.
constexpr int kQuarterSin[4] = {0, 1, 0, -1};

// C++'s % keeps the sign, hence the added 4: -1 gives -1, then 3, and stays 3; 5 gives 1, then 5,
// then 1.
int Quarter(int turns)
{
    return ((turns % 4) + 4) % 4;
}

// (x, z) of an element's frame turned by q quarter turns about +y: +z goes to
// +x after one.
std::array<double, 2> TurnXZ(double x, double z, int quarter)
{
    // For (0, 1) and one quarter turn this gives x = 0 * 0 + 1 * 1 = 1 and z = -0 * 1 + 1 * 0 = 0.
    const int q = Quarter(quarter);
    return {x * kQuarterCos[q] + z * kQuarterSin[q], -x * kQuarterSin[q] + z * kQuarterCos[q]};
}

double ParseNumber(const std::string& text, const std::string& where)
{
    std::istringstream in(text);
    // The classic locale reads '.' as the decimal point whatever the program's global locale is.
    in.imbue(std::locale::classic());
    double value = 0.0;
    in >> value;
    // The peek refuses trailing characters, as in "1.5x". It must come after `!in`: reading a
    // number up to the end sets eofbit, and peek then sets failbit, which would make a good number
    // look bad.
    if (text.empty() || !in || in.peek() != std::char_traits<char>::eof() || !std::isfinite(value)) {
        throw Failure(where + ": \"" + text + "\" is not a number");
    }
    return value;
}

void CheckGrid(const std::array<double, 3>& grid, const std::string& where)
{
    // The height y falls under the same limit and the same half-tile step as x and z.
    for (const double c : grid) {
        if (std::abs(c) > TrackFileFormat::kMaxGridCoordinate) {
            throw Failure(where + ": grid coordinates lie within " +
                          std::to_string(static_cast<int>(TrackFileFormat::kMaxGridCoordinate)) + " tiles");
        }
        if (c * 2.0 != std::trunc(c * 2.0)) {
            throw Failure(where + ": grid coordinates are multiples of 0.5 tile");
        }
    }
}

}  // namespace

// Places elements just as written: unlike WalkTurtle, it checks neither that they connect nor that
// they keep off each other's cells.
Layout ParseLayoutLines(const Catalogue& catalogue, const std::string& text, const std::string& what)
{
    // One list is open from the start, so a layout of a single list needs no "list" line.
    // layout.back() is the list being filled throughout.
    Layout layout(1);
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        const std::string where = what + ":" + std::to_string(number);
        // The comment is cut before the line is split, so one may follow an element, and a line of
        // comment alone ends up with no words and is skipped.
        const size_t hash = line.find('#');
        if (hash != std::string::npos) {
            line.erase(hash);
        }
        std::istringstream words(line);
        std::vector<std::string> word;
        for (std::string w; words >> w;) {
            word.push_back(w);
        }
        if (word.empty()) {
            continue;
        }
        if (word[0] == "list") {
            if (word.size() != 1) {
                throw Failure(where + ": \"list\" stands alone on its line");
            }
            if (layout.back().empty()) {
                throw Failure(where + ": the list before this line is empty");
            }
            layout.emplace_back();
            continue;
        }
        if (word.size() != 5 && word.size() != 6) {
            throw Failure(where + ": want TEMPLATE X Y Z QUARTER_TURNS [reversed] or list");
        }
        Placement placement;
        placement.kind = catalogue.Find(word[0]);
        if (placement.kind == nullptr) {
            throw Failure(where + ": no template \"" + word[0] + "\" in the catalogue");
        }
        for (size_t i = 0; i < 3; ++i) {
            placement.grid[i] = ParseNumber(word[1 + i], where);
        }
        CheckGrid(placement.grid, where);
        const double turns = ParseNumber(word[4], where);
        // Turns are not wrapped as Quarter would do: 4 and -1 are refused. "2.0" passes, being a
        // whole number.
        if (turns != std::trunc(turns) || turns < 0 || turns > 3) {
            throw Failure(where + ": quarter turns are 0, 1, 2 or 3, not " + word[4]);
        }
        placement.quarterTurns = static_cast<int>(turns);
        if (word.size() == 6) {
            if (word[5] != "reversed") {
                throw Failure(where + ": \"" + word[5] + "\" is not \"reversed\"");
            }
            placement.reversed = true;
        }
        layout.back().push_back(placement);
    }
    // A "list" line checks only the list before it, so the last one is checked here. This also
    // catches a text of nothing but comments and blank lines.
    if (layout.back().empty()) {
        throw Failure(what + ": " + (layout.size() == 1 ? "no elements" : "the last list is empty"));
    }
    return layout;
}

Layout WalkTurtle(const Catalogue& catalogue, const std::string& letters, bool closed)
{
    PlacedList list;
    std::array<double, 3> cell{};
    int heading = 0;
    // Cells are kept as (x, z) without the height, so a walk cannot cross above itself.
    std::set<std::pair<long, long>> covered;
    for (size_t i = 0; i < letters.size(); ++i) {
        const char letter = letters[i];
        if (letter == ' ' || letter == '\n' || letter == '\t') {
            continue;
        }
        const std::string where = "letter " + std::to_string(i + 1) + " '" + std::string(1, letter) + "'";
        const Template* kind = catalogue.FindLetter(letter);
        if (kind == nullptr) {
            throw Failure(where + ": no template has this letter");
        }
        // Checked before the element is placed. The cell after the last element is never checked,
        // as nothing stands there.
        CheckGrid(cell, where);
        for (const std::array<int, 2>& footprint : kind->footprint) {
            const std::array<double, 2> offset = TurnXZ(footprint[0], footprint[1], heading);
            const std::pair<long, long> at(std::lround(cell[0] + offset[0]), std::lround(cell[2] + offset[1]));
            if (!covered.insert(at).second) {
                throw Failure(where + ": cell (" + std::to_string(at.first) + ", " + std::to_string(at.second) +
                              ") is covered twice");
            }
        }
        list.push_back({kind, cell, heading, false});
        // The exit offset is in this element's frame, so it is turned by the heading held on
        // entry; the heading may change only afterwards. With heading 1, an offset of (0, 0, 1)
        // moves the cell by +1 in x.
        const std::array<double, 2> step = TurnXZ(kind->exitOffset[0], kind->exitOffset[2], heading);
        cell = {cell[0] + step[0], cell[1] + kind->exitOffset[1], cell[2] + step[1]};
        heading = Quarter(heading + kind->exitTurn);
    }
    if (list.empty()) {
        throw Failure("the turtle string has no elements");
    }
    // Exact comparison works because offsets are multiples of 0.5 and add up without rounding. The
    // heading is kept in 0..3, so four turns of +1 come back to 0.
    if (closed && (cell != std::array<double, 3>{} || heading != 0)) {
        std::ostringstream where;
        where.imbue(std::locale::classic());
        where << "the turtle string does not close: it ends at (" << cell[0] << ", " << cell[1] << ", " << cell[2]
              << ") heading " << heading << " quarter turns, not at (0, 0, 0) heading 0";
        throw Failure(where.str());
    }
    return {list};
}

}  // namespace mktrack
