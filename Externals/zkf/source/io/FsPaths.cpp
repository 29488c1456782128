// The path utilities of Fs: static, usable without a file system instance.

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "zkf/core/Assert.h"
#include "zkf/io/Fs.h"

namespace zkf {

namespace {

// One kept segment per two characters of a path that fits the resolution
// buffers; longer paths are refused.
constexpr size_t kMaxSegments = Fs::kPathBufferSize / 2;

// A view into the source path, not terminated, so the source must stay unchanged until the output
// is written.
struct Segment {
    const char* text;
    size_t length;
};

bool IsDotDot(const Segment& s)
{
    return s.length == 2 && s.text[0] == '.' && s.text[1] == '.';
}

}  // namespace

// Returns the size the result needs, terminator included, or 0 if there are too many segments. A
// null or short destination still gets that size, so a caller can measure first and then write.
// Segments are collected first and copied out at the end.
int Fs::NormalizePath(char* destination, size_t destinationLength, const char* source)
{
    ZKF_ASSERT(source != destination);
    if (destination) {
        const uintptr_t src = reinterpret_cast<uintptr_t>(source);
        const uintptr_t dst = reinterpret_cast<uintptr_t>(destination);
        // The output must not overlay the source, because the kept segments still point into it
        // while the output is written.
        ZKF_ASSERT_MSG(src < dst || src >= dst + destinationLength, "%s", "src < dst || src >= dst + dstLen");
    }
    if (destination && destinationLength > 0) {
        destination[0] = '\0';
    }

    if (!source || source[0] == '\0') {
        if (destination && destinationLength >= 2) {
            destination[0] = '.';
            destination[1] = '\0';
        }
        return 2;
    }

    size_t leadingSlashes = 0;
    if (source[0] == '/') {
        // Exactly two leading slashes are kept, as POSIX gives them a meaning of their own; three
        // or more count as one. "//a" stays "//a" and "///a" becomes "/a".
        leadingSlashes = (source[1] == '/' && source[2] != '/') ? 2 : 1;
    }
    const bool absolute = leadingSlashes > 0;

    Segment kept[kMaxSegments];
    size_t keptCount = 0;
    for (const char* p = source; *p != '\0';) {
        while (*p == '/') {
            ++p;
        }
        if (*p == '\0') {
            break;
        }
        const char* start = p;
        while (*p != '\0' && *p != '/') {
            ++p;
        }
        const Segment s{start, static_cast<size_t>(p - start)};
        if (s.length == 1 && s.text[0] == '.') {
            continue;
        }
        // A ".." removes the segment before it. With none left, an absolute path drops it, while a
        // relative one keeps it: "/../a" gives "/a", and "a/../../b" gives "../b". A kept ".." is
        // never removed by another, so "../.." stays.
        if (IsDotDot(s)) {
            if (keptCount == 0) {
                if (absolute) {
                    continue;
                }
            } else if (!IsDotDot(kept[keptCount - 1])) {
                --keptCount;
                continue;
            }
        }
        if (keptCount == kMaxSegments) {
            ZKF_ASSERT_MSG(false, "path has more than %zu segments: %.64s...", kMaxSegments, source);
            return 0;
        }
        kept[keptCount++] = s;
    }

    size_t length = leadingSlashes;
    for (size_t i = 0; i < keptCount; ++i) {
        // Counts one separator before each segment but the first: "/a//b/" needs 1 + 1 + 2 = 4
        // characters, so the result is 5.
        length += kept[i].length + (i > 0 ? 1 : 0);
    }
    const int result = static_cast<int>(length + 1);
    if (!destination || destinationLength < length + 1) {
        return result;
    }

    char* out = destination;
    for (size_t i = 0; i < leadingSlashes; ++i) {
        *out++ = '/';
    }
    for (size_t i = 0; i < keptCount; ++i) {
        if (i > 0) {
            *out++ = '/';
        }
        std::memcpy(out, kept[i].text, kept[i].length);
        out += kept[i].length;
    }
    *out = '\0';
    return result;
}

// Joins `count` strings with single slashes between them. Each variable argument must be passed as
// a const char*, and null or empty ones are skipped. The return value is `count` even on overflow,
// which shows only as an empty `out`.
int Fs::JoinPaths(char* out, size_t outSize, int count, ...)
{
    if (!out || outSize == 0) {
        return count;
    }
    out[0] = '\0';
    size_t length = 0;
    bool overflow = false;

    va_list args;
    va_start(args, count);
    for (int i = 0; i < count; ++i) {
        const char* part = va_arg(args, const char*);
        if (overflow || !part || part[0] == '\0') {
            continue;
        }
        if (length > 0) {
            // Both sides may bring a slash: "a/" with "/b" drops one, "a" with "b" gains one, and
            // otherwise the parts already fit. A leading slash on the first part is kept.
            const bool outputSlash = out[length - 1] == '/';
            const bool partSlash = part[0] == '/';
            if (outputSlash && partSlash) {
                ++part;
            } else if (!outputSlash && !partSlash) {
                if (length + 1 >= outSize) {
                    overflow = true;
                    continue;
                }
                out[length++] = '/';
            }
        }
        const size_t partLength = std::strlen(part);
        // Using >= leaves room for the terminator: with outSize 4, "a" and "b" fit as "a/b", but
        // "a" and "bc" do not. Overflow does not leave the loop, so va_end is still reached.
        if (length + partLength >= outSize) {
            overflow = true;
            continue;
        }
        std::memcpy(out + length, part, partLength);
        length += partLength;
    }
    va_end(args);

    if (overflow) {
        ZKF_ASSERT_MSG(false, "joined path longer than %zu characters", outSize - 1);
        out[0] = '\0';
        return count;
    }
    // A lone "/" is the root and stays.
    if (length > 1 && out[length - 1] == '/') {
        --length;
    }
    out[length] = '\0';
    return count;
}

// Unlike JoinPaths this has no length limit and leaves the part's own slashes alone. A backslash
// at the end also counts as a separator, an empty base takes the part without a slash, and an
// empty part leaves a trailing one.
void Fs::AppendPath(std::string& path, const char* part)
{
    if (!part) {
        part = "";
    }
    if (path.empty()) {
        path.assign(part);
        return;
    }
    if (path.back() != '/' && path.back() != '\\') {
        path.push_back('/');
    }
    path.append(part);
}

std::string Fs::AppendPath(const char* base, const char* part)
{
    std::string path(base ? base : "");
    AppendPath(path, part);
    return path;
}

std::string Fs::AppendPath(const char* base, const char* part1, const char* part2)
{
    std::string path(base ? base : "");
    AppendPath(path, part1);
    AppendPath(path, part2);
    return path;
}

std::string Fs::AppendPath(const char* part)
{
    return std::string(part ? part : "");
}

}  // namespace zkf
