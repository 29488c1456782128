/*
 * Computes where the named objects of a movie's first frame lie in design space, and prints the
 * result as JSON. compute_layout checks the stage size, then has a LayoutWalker index the
 * character definitions and walk the root timeline. Matrices are composed on the way down; boxes
 * come back up and are merged, so a parent's box covers its children's. Faults inside the walk are
 * thrown as Json exceptions and turned into an error string in compute_layout. layout_json expects
 * a movie that compute_layout has accepted, since it reads the stage size again without a catch.
 */
#include "UiLayout.h"

#include <json/json.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <set>
#include <vector>

#include "SwfWriter.h"

namespace uimovies {

namespace {

// Placement matrices as the player reads them: x' = a x + b y + tx,
// y' = c x + d y + ty, here in pixels (descriptions give tx, ty in twips).
struct Affine {
    double a = 1.0, b = 0.0, c = 0.0, d = 1.0, tx = 0.0, ty = 0.0;

    // This after `inner`: points go through `inner` first.
    Affine then(const Affine& inner) const
    {
        // The inner translation passes through the outer matrix too: an outer scale of 2 with tx 3
        // over an inner tx of 5 gives 2 * 5 + 3 = 13.
        Affine m;
        m.a = a * inner.a + b * inner.c;
        m.b = a * inner.b + b * inner.d;
        m.c = c * inner.a + d * inner.c;
        m.d = c * inner.b + d * inner.d;
        m.tx = a * inner.tx + b * inner.ty + tx;
        m.ty = c * inner.tx + d * inner.ty + ty;
        return m;
    }
};

using Box = std::optional<ClipRect>;

// An empty box leaves `into` as it is; it must not count as a point at 0, 0.
void add_box(Box& into, const Box& box)
{
    if (!box) {
        return;
    }
    if (!into) {
        into = box;
        return;
    }
    into->left = std::min(into->left, box->left);
    into->top = std::min(into->top, box->top);
    into->right = std::max(into->right, box->right);
    into->bottom = std::max(into->bottom, box->bottom);
}

// A box squeezed to no area (a gauge scaled to 0 on its first frame) draws
// nothing, as the player also finds.
Box transform_box(const Affine& m, double x0, double y0, double x1, double y1)
{
    Box out;
    // All four corners are needed, since a rotation can make any of them the extreme one. A
    // quarter turn (a 0, b -1, c 1, d 0) takes the box 0, 0, 10, 4 to -4, 0, 0, 10.
    for (const auto& [x, y] : {std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x1, y1}, std::pair{x0, y1}}) {
        const double px = m.a * x + m.b * y + m.tx;
        const double py = m.c * x + m.d * y + m.ty;
        add_box(out, ClipRect{px, py, px, py});
    }
    if (out->right <= out->left || out->bottom <= out->top) {
        return {};
    }
    return out;
}

// Throws on a bad value, so a single broken number fails the whole layout and not just one clip.
double number(const Json::Value& v)
{
    if (!v.isNumeric()) {
        throw Json::RuntimeError("a number was expected, not " + v.toStyledString());
    }
    const double n = v.asDouble();
    if (!std::isfinite(n)) {
        throw Json::RuntimeError("a finite number was expected");
    }
    return n;
}

// A placement matrix [a, b, c, d, tx, ty] with the translation in twips.
Affine matrix_of(const Json::Value& m)
{
    Affine out;
    // Anything but an array of six is the identity, so a button record without a matrix is drawn
    // in place.
    if (!m.isArray() || m.size() != 6) {
        return out;
    }
    out.a = number(m[0]);
    out.b = number(m[1]);
    out.c = number(m[2]);
    out.d = number(m[3]);
    // The writer stores the translation as whole twips.
    out.tx = double(m[4].asInt()) / 20.0;
    out.ty = double(m[5].asInt()) / 20.0;
    return out;
}

// The box the shape writer declares: every path's start and edge points,
// control points included, line widths not (pixels).
Box paths_box(const Json::Value& paths)
{
    Box box;
    const auto add = [&box](double x, double y) { add_box(box, ClipRect{x, y, x, y}); };
    for (const Json::Value& path : paths) {
        const Json::Value& move = path["move"];
        // A path without a "move" starts at 0, 0, and that point counts towards the box.
        add(move.isArray() ? number(move[0]) : 0.0, move.isArray() ? number(move[1]) : 0.0);
        for (const Json::Value& e : path["edges"]) {
            add(number(e[0]), number(e[1]));
            // An edge of four numbers holds a second point. From 0, 0 the edge [10, 20, 20, 0]
            // gives the box 0, 0, 20, 20.
            if (e.size() >= 4) {
                add(number(e[2]), number(e[3]));
            }
        }
    }
    return box;
}

// collect() has to run before timeline(), which finds characters only through the index it fills.
class LayoutWalker {
public:
    explicit LayoutWalker(Layout& layout) : mLayout(layout) {}

    // Definitions inside sprites go into the same id table as those at the root, so a placement
    // can name either. For a repeated id the last definition met wins.
    void collect(const Json::Value& tags)
    {
        for (const Json::Value& tag : tags) {
            if (!tag.isObject()) {
                continue;
            }
            const std::string type = tag["type"].asString();
            if (type == "shape" || type == "morph" || type == "editText" || type == "sprite" || type == "button") {
                mDefinitions[tag["id"].asInt()] = &tag;
            }
            if (type == "sprite") {
                collect(tag["tags"]);
            }
        }
    }

    // The box of a timeline's first frame under `world`; named objects are
    // noted under `path` (empty: they have none).
    Box timeline(const Json::Value& tags, const Affine& world, const std::string& path, bool isRoot)
    {
        // What one depth holds while the tags are replayed. An id of -1 stands for a placement
        // that named no character.
        struct Entry {
            int id = -1;
            Affine matrix;
            std::string name;
        };
        std::map<int, Entry> list;
        for (const Json::Value& tag : tags) {
            const std::string type = tag.isObject() ? tag["type"].asString() : "";
            // Only tags before the first "frame" shape the first frame; without such a tag the
            // list is read to its end.
            if (type == "frame") {
                break;
            }
            if (type == "remove") {
                list.erase(tag["depth"].asInt());
                continue;
            }
            if (type != "place") {
                continue;
            }
            const int depth = tag["depth"].asInt();
            const bool move = tag["move"].asBool();
            // A plain place starts the depth afresh, while a move changes only the keys it
            // carries. After placing id 5 as "bar", a move with just a matrix keeps both id and
            // name. A move on an empty depth does nothing.
            if (!move) {
                list[depth] = Entry{};
            } else if (list.find(depth) == list.end()) {
                continue;
            }
            Entry& entry = list[depth];
            if (tag.isMember("id")) {
                entry.id = tag["id"].asInt();
            }
            // Checked here as well because matrix_of would answer the identity and wipe the matrix
            // a move should keep.
            if (tag["matrix"].isArray() && tag["matrix"].size() == 6) {
                entry.matrix = matrix_of(tag["matrix"]);
            }
            if (tag.isMember("name")) {
                entry.name = tag["name"].asString();
            }
        }
        Box box;
        for (const auto& [depth, entry] : list) {
            std::string childPath;
            // The root's path is empty like that of an unnamed object, so isRoot tells them apart.
            // Below an unnamed object paths stay empty, yet its children still count in the boxes
            // above.
            if (!entry.name.empty() && (isRoot || !path.empty())) {
                childPath = isRoot ? entry.name : path + "." + entry.name;
            }
            const Box child = character(entry.id, world.then(entry.matrix), childPath);
            if (child && !childPath.empty()) {
                // Siblings of one name share a path; the one at the higher depth is stored last
                // and stays.
                mLayout[childPath] = *child;
            }
            add_box(box, child);
        }
        return box;
    }

private:
    Box character(int id, const Affine& world, const std::string& path)
    {
        const auto found = mDefinitions.find(id);
        // An id that collect() did not index draws nothing and is no error.
        if (found == mDefinitions.end()) {
            return {};
        }
        const Json::Value& tag = *found->second;
        const std::string type = tag["type"].asString();
        if (type == "shape") {
            return place_box(world, paths_box(tag["paths"]));
        }
        if (type == "morph") {
            // The first frame shows the start form unless a ratio says more.
            return place_box(world, paths_box(tag["startPaths"]));
        }
        if (type == "editText") {
            const Json::Value& b = tag["bounds"];
            if (!b.isArray() || b.size() != 4) {
                return {};
            }
            // Bounds are stored as xMin, xMax, yMin, yMax, hence the order 0, 2, 1, 3: [0, 100, 0,
            // 20] has the corners 0, 0 and 100, 20.
            return transform_box(world, number(b[0]), number(b[2]), number(b[1]), number(b[3]));
        }
        // mOpen holds the sprites and buttons being walked from the root down to here. Meeting one
        // again inside itself would recurse without end. The erase below lets the same character
        // be placed twice side by side.
        if (!mOpen.insert(id).second) {
            throw Json::RuntimeError("character " + std::to_string(id) + " places itself");
        }
        Box box;
        if (type == "sprite") {
            box = timeline(tag["tags"], world, path, false);
        } else {
            // A button draws its "up" records; its own parts have no paths.
            for (const Json::Value& record : tag["records"]) {
                bool up = false;
                for (const Json::Value& state : record["states"]) {
                    up = up || state.asString() == "up";
                }
                if (up) {
                    add_box(box, character(record["id"].asInt(), world.then(matrix_of(record["matrix"])), ""));
                }
            }
        }
        mOpen.erase(id);
        return box;
    }

    // Transforms the finished local box, not the single points, so under a rotation the result can
    // be larger than the shape itself.
    static Box place_box(const Affine& world, const Box& local)
    {
        if (!local) {
            return {};
        }
        return transform_box(world, local->left, local->top, local->right, local->bottom);
    }

    Layout& mLayout;
    // Points into the caller's description, which must stay alive and unchanged during the walk.
    std::map<int, const Json::Value*> mDefinitions;
    std::set<int> mOpen;
};

std::string fixed(double v)
{
    // Two decimals; a negative zero would make equal boxes print apart.
    double rounded = std::round(v * 100.0) / 100.0;
    // For -0.001 rounding gives -0.0, which equals 0.0 and is replaced by it, so the text is
    // "0.00" and not "-0.00".
    if (rounded == 0.0) {
        rounded = 0.0;
    }
    char text[64];
    const auto result = std::to_chars(text, text + sizeof(text), rounded, std::chars_format::fixed, 2);
    return std::string(text, result.ptr);
}

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

void stage_size(const Json::Value& movie, int& width, int& height)
{
    // A fresh writer supplies the size for a movie that gives none.
    const swfwrite::SwfWriter defaults;
    width = movie.get("width", defaults.width).asInt();
    height = movie.get("height", defaults.height).asInt();
}

}  // namespace

bool compute_layout(const Json::Value& movie, Layout& layout, std::string& error)
{
    layout.clear();
    if (!movie.isObject()) {
        error = "the description is not a JSON object";
        return false;
    }
    try {
        int width = 0;
        int height = 0;
        stage_size(movie, width, height);
        // Must come before the divisions below.
        if (width <= 0 || height <= 0) {
            error = "the stage size " + std::to_string(width) + "x" + std::to_string(height) + " is empty";
            return false;
        }
        Affine stretch;
        // A stage of 568 x 320 gives 2 in both directions; the two factors may differ, as the
        // stretch keeps no proportions.
        stretch.a = kDesignWidth / width;
        stretch.d = kDesignHeight / height;
        LayoutWalker walker(layout);
        walker.collect(movie["tags"]);
        walker.timeline(movie["tags"], stretch, "", true);
    } catch (const Json::Exception& e) {
        // The walk fills the layout as it goes, so a failed one leaves entries to drop.
        layout.clear();
        error = std::string("layout: ") + e.what();
        return false;
    }
    return true;
}

std::string layout_json(const std::string& movieName, const Json::Value& movie, const Layout& layout)
{
    int width = 0;
    int height = 0;
    stage_size(movie, width, height);
    std::string out = "{\n  \"movie\": " + quoted(movieName) + ",\n";
    out += "  \"stage\": [" + std::to_string(width) + ", " + std::to_string(height) + "],\n";
    out += "  \"design\": [" + std::to_string(int(kDesignWidth)) + ", " + std::to_string(int(kDesignHeight)) + "],\n";
    out += "  \"clips\": {";
    const char* separator = "\n";
    // The map iterates in path order, so equal layouts give equal text.
    for (const auto& [path, r] : layout) {
        out += separator;
        out += "    " + quoted(path) + ": [" + fixed(r.left) + ", " + fixed(r.top) + ", " + fixed(r.right) + ", " +
               fixed(r.bottom) + "]";
        separator = ",\n";
    }
    out += layout.empty() ? "}\n}\n" : "\n  }\n}\n";
    return out;
}

}  // namespace uimovies
