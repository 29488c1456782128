// Random closed loops: the boundary of a random polyomino without holes or
// pinch points, its lattice points taken as the cells of the elements. Such a
// boundary never meets itself, so the loop is simple and closed, and its
// turns give the letters of straights and corners.
#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <utility>

#include "Mktrack.h"

namespace mktrack {

namespace {

using Point = std::pair<int, int>;  // x, z

// SplitMix64: the same numbers from a seed on every system.
class SplitMix {
public:
    explicit SplitMix(uint64_t seed) : m_state(seed) {}
    uint64_t Next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }

private:
    uint64_t m_state;
};

// Polyominoes of 2 to 13 cells: loops of 6 to 28 elements.
constexpr size_t kFewestCells = 2;
constexpr size_t kMostCells = 13;
constexpr int kAttempts = 400;

// The boundary of `cells` as one loop of lattice points, each cell's edges
// walked counter-clockwise in (x, z); false when it is not one simple loop
// (a hole gives two loops, cells touching only at a corner a point met
// twice).
bool BoundaryLoop(const std::set<Point>& cells, std::vector<Point>* loop)
{
    std::map<Point, Point> next;
    size_t edges = 0;
    auto add = [&](Point from, Point to) {
        ++edges;
        return next.emplace(from, to).second;
    };
    for (const auto& [x, z] : cells) {
        const bool ok = (cells.count({x, z - 1}) || add({x, z}, {x + 1, z})) &&
                        (cells.count({x + 1, z}) || add({x + 1, z}, {x + 1, z + 1})) &&
                        (cells.count({x, z + 1}) || add({x + 1, z + 1}, {x, z + 1})) &&
                        (cells.count({x - 1, z}) || add({x, z + 1}, {x, z}));
        if (!ok) {
            return false;
        }
    }
    std::vector<Point> walked;
    const Point first = next.begin()->first;
    Point at = first;
    do {
        walked.push_back(at);
        at = next.at(at);
    } while (at != first && walked.size() <= edges);
    if (walked.size() != edges) {
        return false;
    }
    if (loop) {
        *loop = std::move(walked);
    }
    return true;
}

}  // namespace

std::string RandomLoopLetters(uint64_t seed)
{
    SplitMix random(seed);
    const size_t target = kFewestCells + random.Below(kMostCells - kFewestCells + 1);
    std::set<Point> cells{{0, 0}};
    for (int attempt = 0; attempt < kAttempts && cells.size() < target; ++attempt) {
        std::set<Point> candidates;
        for (const auto& [x, z] : cells) {
            for (const Point& near : {Point{x + 1, z}, Point{x - 1, z}, Point{x, z + 1}, Point{x, z - 1}}) {
                if (!cells.count(near)) {
                    candidates.insert(near);
                }
            }
        }
        const Point chosen =
            *std::next(candidates.begin(), static_cast<std::ptrdiff_t>(random.Below(candidates.size())));
        cells.insert(chosen);
        if (!BoundaryLoop(cells, nullptr)) {
            cells.erase(chosen);
        }
    }
    std::vector<Point> loop;
    BoundaryLoop(cells, &loop);
    if (random.Below(2) == 1) {
        std::reverse(loop.begin(), loop.end());
    }

    const size_t n = loop.size();
    std::string letters;
    for (size_t i = 0; i < n; ++i) {
        const Point& before = loop[(i + n - 1) % n];
        const Point& here = loop[i];
        const Point& after = loop[(i + 1) % n];
        const int inX = here.first - before.first, inZ = here.second - before.second;
        const int outX = after.first - here.first, outZ = after.second - here.second;
        // The y component of in x out: positive for a turn from +z toward +x.
        const int turn = inZ * outX - inX * outZ;
        letters += turn > 0 ? 'R' : turn < 0 ? 'L' : 'S';
    }
    // The loop starts on a straight where it has one, the start element.
    size_t start = random.Below(n);
    for (size_t i = 0; i < n; ++i) {
        if (letters[(start + i) % n] == 'S') {
            start = (start + i) % n;
            break;
        }
    }
    std::rotate(letters.begin(), letters.begin() + static_cast<std::ptrdiff_t>(start), letters.end());
    if (letters[0] == 'S') {
        letters[0] = 'F';
    }
    return letters;
}

}  // namespace mktrack
