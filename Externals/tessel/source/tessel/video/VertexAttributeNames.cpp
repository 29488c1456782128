/*
 * Maps a vertex attribute's name to its number, ignoring case, with 255 for a null or unknown
 * name. The name is lowered into a fixed stack buffer and looked up by binary search in a constant
 * table, so nothing is allocated.
 */
#include "tessel/video/VertexAttributeNames.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace tessel::video {

namespace {

struct SVertexAttributeKey {
    std::string_view key;
    u8 attribute;
};

// Lower-case keys sorted by byte order.
constexpr SVertexAttributeKey VERTEX_ATTRIBUTE_KEYS[] = {
    {"alternatecolor", 17},
    {"binormal", 22},
    {"binormal0", 22},
    {"binormal1", 23},
    {"binormal2", 24},
    {"binormal3", 25},
    {"binormals", 22},
    {"color", 16},
    {"color0", 16},
    {"color1", 17},
    {"coord", 1},
    {"coord0", 1},
    {"coord1", 2},
    {"coord10", 11},
    {"coord11", 12},
    {"coord12", 13},
    {"coord13", 14},
    {"coord2", 3},
    {"coord3", 4},
    {"coord4", 5},
    {"coord5", 6},
    {"coord6", 7},
    {"coord7", 8},
    {"coord8", 9},
    {"coord9", 10},
    {"custom", 28},
    {"customattr", 28},
    {"customattrib", 28},
    {"customattribute", 28},
    {"customvxattribute", 28},
    {"diffuse", 16},
    {"instanceid", 29},
    {"normal", 15},
    {"normals", 15},
    {"pos", 0},
    {"position", 0},
    {"secondarycolor", 17},
    {"skinindex", 27},
    {"skinindices", 27},
    {"skinweight", 26},
    {"skinweights", 26},
    {"sv_instanceid", 29},
    {"sv_position", 0},
    {"tangent", 18},
    {"tangent0", 18},
    {"tangent1", 19},
    {"tangent2", 20},
    {"tangent3", 21},
    {"tangents", 18},
    {"texcoord", 1},
    {"texcoord0", 1},
    {"texcoord1", 2},
    {"texcoord10", 11},
    {"texcoord11", 12},
    {"texcoord12", 13},
    {"texcoord13", 14},
    {"texcoord2", 3},
    {"texcoord3", 4},
    {"texcoord4", 5},
    {"texcoord5", 6},
    {"texcoord6", 7},
    {"texcoord7", 8},
    {"texcoord8", 9},
    {"texcoord9", 10},
    {"vertex", 0},
    {"vertices", 0},
};

// The binary search needs this order, and a misplaced key stops the build. Order is by characters
// and not by number, so coord10 comes before coord2.
static_assert(std::is_sorted(std::begin(VERTEX_ATTRIBUTE_KEYS), std::end(VERTEX_ATTRIBUTE_KEYS),
                             [](const SVertexAttributeKey& a, const SVertexAttributeKey& b) { return a.key < b.key; }));

// Longer than every key, so a longer name can match nothing.
constexpr size_t MAX_KEY_LENGTH = 32;

}  // namespace

u8 getVertexAttributeFromName(const char* name)
{
    if (!name) {
        return 255;
    }
    char lower[MAX_KEY_LENGTH];
    size_t length = 0;
    for (; name[length]; ++length) {
        // Tested before the write, so 32 characters fill the buffer exactly and a 33rd ends the
        // search.
        if (length == MAX_KEY_LENGTH) {
            return 255;
        }
        // The cast matters because std::tolower is undefined for negative values, which a plain
        // char may hold.
        lower[length] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[length])));
    }
    // The buffer has no terminator; the view carries the length.
    const std::string_view key(lower, length);
    const auto* found =
        std::lower_bound(std::begin(VERTEX_ATTRIBUTE_KEYS), std::end(VERTEX_ATTRIBUTE_KEYS), key,
                         [](const SVertexAttributeKey& entry, std::string_view k) { return entry.key < k; });
    // The search gives the first key not less than the name, which need not be equal. TexCoord3
    // finds texcoord3 and returns 4, while texcoord14 lands on texcoord2 and returns 255. An empty
    // name lands on the first key and also returns 255.
    return found != std::end(VERTEX_ATTRIBUTE_KEYS) && found->key == key ? found->attribute : 255;
}

}  // namespace tessel::video
