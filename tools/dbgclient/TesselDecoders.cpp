/*
 * Turns the debugger's binary payloads into plain structs, and one of those structs into text.
 * Each payload decoder resets its output, walks the bytes once from front to back through a
 * Cursor, and returns false at the first read that fails, so after a failure the output may hold a
 * partial result. Fields carry no tags or offsets, so the order of the reads is the wire format
 * and cannot be rearranged. Analyzer captures keep their coverages packed; DecodeTesselCoverage
 * expands one into a byte per pixel when a caller passes it the box and both chunks.
 */
#include "TesselDecoders.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace dbgclient {

namespace {

// Little-endian reads that fail past the end and read nothing then.
class Cursor {
public:
    // Keeps a reference and copies nothing, so the payload must outlive the cursor and keep its
    // size while it is read.
    explicit Cursor(const std::vector<uint8_t>& data) : mData(data) {}

    // The base of the fixed-size reads: they come through here, so the bounds check sits in one
    // place. A failed call leaves both the output and the position as they were.
    bool Bytes(void* out, size_t size)
    {
        if (Left() < size)
            return false;
        // An empty vector's data() may be null, and memcpy must not be given a null pointer even
        // for zero bytes.
        if (size != 0)
            std::memcpy(out, mData.data() + mAt, size);
        mAt += size;
        return true;
    }
    // Checks the length before it assigns, so a size larger than the payload fails without
    // allocating anything. Old contents of the vector are replaced, not appended to.
    bool Bytes(std::vector<uint8_t>& out, size_t size)
    {
        if (Left() < size)
            return false;
        out.assign(mData.begin() + long(mAt), mData.begin() + long(mAt + size));
        mAt += size;
        return true;
    }
    bool U8(uint8_t& v) { return Bytes(&v, 1); }
    bool Flag(bool& v)
    {
        uint8_t byte = 0;
        if (!U8(byte))
            return false;
        // Any nonzero byte counts as true; values other than 0 and 1 are not refused.
        v = byte != 0;
        return true;
    }
    // Reads two bytes but widens to 32 bits with the sign kept: FE FF gives 65534 as unsigned,
    // then -2 through int16_t. Without that cast, negative ids and strides would come out as large
    // positive numbers.
    bool I16(int32_t& v)
    {
        uint8_t b[2];
        if (!Bytes(b, 2))
            return false;
        v = int16_t(uint16_t(b[0] | (b[1] << 8)));
        return true;
    }
    bool U32(uint32_t& v)
    {
        uint8_t b[4];
        if (!Bytes(b, 4))
            return false;
        // Each byte is widened before its shift; a plain uint8_t would be promoted to int, and a
        // top byte of 0x80 or more shifted by 24 would run into the sign bit.
        v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
        return true;
    }
    bool I32(int32_t& v)
    {
        uint32_t u = 0;
        if (!U32(u))
            return false;
        v = int32_t(u);
        return true;
    }
    // The low half comes first: 01 00 00 00 02 00 00 00 gives 0x200000001. If only the low half is
    // there, the call fails with four bytes already consumed, so a caller cannot retry from the
    // same place.
    bool I64(int64_t& v)
    {
        uint32_t low = 0;
        uint32_t high = 0;
        if (!U32(low) || !U32(high))
            return false;
        v = int64_t((uint64_t(high) << 32) | low);
        return true;
    }
    bool F32(float& v)
    {
        uint32_t u = 0;
        if (!U32(u))
            return false;
        // Copies the bit pattern instead of converting the number: 00 00 80 3F reads as
        // 0x3F800000, which is 1.0f.
        std::memcpy(&v, &u, 4);
        return true;
    }
    bool Floats(float* out, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            if (!F32(out[i]))
                return false;
        return true;
    }
    // Strings end with a zero byte and have no length prefix. The search stops at the payload's
    // end, so an unterminated string fails instead of running on. An empty string still takes one
    // byte, which is why the minimum entry sizes given to Count reckon 1 for each string.
    bool String(std::string& text)
    {
        const void* zero = std::memchr(mData.data() + mAt, 0, Left());
        if (zero == nullptr)
            return false;
        const size_t length = size_t(static_cast<const uint8_t*>(zero) - (mData.data() + mAt));
        text.assign(reinterpret_cast<const char*>(mData.data() + mAt), length);
        // Steps over the terminator too, so the next read starts at the following field.
        mAt += length + 1;
        return true;
    }
    // A count of entries of at least `entrySize` bytes each that fits.
    bool Count(int32_t& count, size_t entrySize)
    {
        // Left() is taken after the count's own four bytes are consumed. With 30 bytes left and
        // entries of at least 12, a count of 2 passes and 3 fails. This bounds the loops and
        // resizes that follow by the payload's real size; dividing instead of multiplying avoids
        // an overflow on huge counts. It is only a lower bound, so the entries' own reads must
        // still be checked.
        return I32(count) && count >= 0 && (entrySize == 0 || size_t(count) <= Left() / entrySize);
    }
    // Cannot wrap below zero, because mAt moves only after a read has been found to fit.
    size_t Left() const { return mData.size() - mAt; }

private:
    const std::vector<uint8_t>& mData;
    size_t mAt = 0;
};

// An absent buffer is a single zero byte with nothing after it, which is why callers pass 1 to
// Count as the smallest entry.
bool ReadBuffer(Cursor& in, TesselBuffer& buffer)
{
    buffer = TesselBuffer();
    if (!in.Flag(buffer.present))
        return false;
    if (!buffer.present)
        return true;
    if (!in.I32(buffer.counterId) || !in.I32(buffer.references) || !in.I32(buffer.id) || !in.U32(buffer.usage) ||
        !in.I32(buffer.size) || buffer.size < 0 || !in.Flag(buffer.clientData) || !in.Flag(buffer.bound) ||
        !in.U32(buffer.kind) || !in.Flag(buffer.hasContents))
        return false;
    // The size is reported whether or not the bytes follow, so a buffer can have size 4096 and
    // empty contents. The check for a negative size above must come first, since the cast would
    // turn -1 into a huge length.
    return !buffer.hasContents || in.Bytes(buffer.contents, size_t(buffer.size));
}

}  // namespace

bool DecodeTesselTrace(const std::vector<uint8_t>& payload, TesselTrace& trace)
{
    trace = TesselTrace();
    Cursor in(payload);
    int32_t count = 0;
    // A draw is exactly three 32-bit fields, hence 12.
    if (!in.I32(trace.recordIndex) || !in.Count(count, 12))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        TesselDrawInfo draw;
        if (!in.I32(draw.vertexCount) || !in.U32(draw.primitiveType) || !in.I32(draw.indexCount))
            return false;
        trace.draws.push_back(draw);
    }
    // The smallest record is 29 bytes: id 4, the empty name's zero 1, begin and end 8 each, depth
    // and drawIndex 4 each.
    if (!in.Count(count, 29))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        TesselTraceRecord record;
        if (!in.U32(record.id) || !in.String(record.name) || !in.I64(record.begin) || !in.I64(record.end) ||
            !in.I32(record.depth) || !in.I32(record.drawIndex))
            return false;
        trace.records.push_back(record);
    }
    return in.Left() == 0;
}

bool DecodeTesselScopeTable(const std::vector<uint8_t>& payload, TesselScopeTable& table)
{
    table = TesselScopeTable();
    Cursor in(payload);
    int32_t count = 0;
    // The smallest scope is two bytes, an empty name's zero and its switch. The number of scopes
    // comes from the payload and is not held to a fixed figure.
    if (!in.Count(count, 2))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        std::string name;
        bool on = false;
        if (!in.String(name) || !in.Flag(on))
            return false;
        table.scopes.emplace_back(name, on);
    }
    if (!in.Count(count, 1))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        std::string name;
        if (!in.String(name))
            return false;
        table.watchKinds.push_back(name);
    }
    return in.Left() == 0;
}

bool DecodeTesselBufferList(const std::vector<uint8_t>& payload, std::vector<TesselBuffer>& buffers)
{
    buffers.clear();
    Cursor in(payload);
    int32_t count = 0;
    if (!in.Count(count, 1))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        TesselBuffer buffer;
        if (!ReadBuffer(in, buffer))
            return false;
        buffers.push_back(std::move(buffer));
    }
    return in.Left() == 0;
}

bool DecodeTesselTexture(const std::vector<uint8_t>& payload, TesselTexture& texture)
{
    texture = TesselTexture();
    Cursor in(payload);
    uint32_t bytesPerPixel = 0;
    // The pixel size must be 4 even when no thumbnail is sent. The 4096 limits keep the size
    // computed below to at most 64 MiB; a 128 x 128 thumbnail takes 65536 bytes.
    if (!in.I32(texture.counterId) || !in.I32(texture.references) || !in.I16(texture.id) || !in.String(texture.name) ||
        !in.String(texture.registeredName) || !in.U32(texture.width) || !in.U32(texture.height) ||
        !in.U32(texture.hostMemory) || !in.U32(texture.videoMemory) || !in.Flag(texture.mipmaps) ||
        !in.I32(texture.substitution) || !in.String(texture.format) || !in.String(texture.storedFormat) ||
        !in.Flag(texture.loaded) || !in.U32(texture.thumbnailWidth) || !in.U32(texture.thumbnailHeight) ||
        !in.U32(bytesPerPixel) || bytesPerPixel != 4 || texture.thumbnailWidth > 4096 || texture.thumbnailHeight > 4096)
        return false;
    const size_t size = size_t(texture.thumbnailWidth) * texture.thumbnailHeight * 4;
    // A thumbnail of 0 x 0 needs zero bytes and succeeds with an empty vector, provided the
    // payload ends there.
    return in.Bytes(texture.thumbnail, size) && in.Left() == 0;
}

bool DecodeTesselTile(const std::vector<uint8_t>& payload, TesselTile& tile)
{
    tile = TesselTile();
    Cursor in(payload);
    uint32_t bytesPerPixel = 0;
    // With both sides capped at 256, a tile's pixels take at most 262144 bytes. The position and
    // size are not compared with the level's dimensions.
    if (!in.I16(tile.textureId) || !in.I16(tile.level) || !in.U32(tile.levelWidth) || !in.U32(tile.levelHeight) ||
        !in.U32(tile.x) || !in.U32(tile.y) || !in.U32(tile.width) || !in.U32(tile.height) || !in.U32(bytesPerPixel) ||
        bytesPerPixel != 4 || tile.width > 256 || tile.height > 256)
        return false;
    return in.Bytes(tile.pixels, size_t(tile.width) * tile.height * 4) && in.Left() == 0;
}

bool DecodeTesselScene(const std::vector<uint8_t>& payload, std::vector<TesselSceneNode>& nodes)
{
    nodes.clear();
    Cursor in(payload);
    // This message has no count: nodes follow one another until the payload is used up, so an
    // empty payload is a valid, empty scene. The child counts are stored but not checked against
    // the number of nodes, so code that rebuilds the tree has to guard against running off the
    // list.
    while (in.Left() != 0) {
        TesselSceneNode node;
        if (!in.String(node.uid) || !in.String(node.type) || !in.String(node.name) || !in.U32(node.children))
            return false;
        nodes.push_back(node);
    }
    return true;
}

// True does not promise pixels: a header without image data also succeeds, with the dimensions set
// and the vector empty, so callers must look at pixels before indexing by width and height.
bool DecodeTesselImage(int32_t type, const std::vector<uint8_t>& payload, TesselImage& image)
{
    image = TesselImage();
    Cursor in(payload);
    if (!in.U32(image.width) || !in.U32(image.height) || !in.U32(image.bytesPerPixel))
        return false;
    // The depth image alone has two extra floats between the header and the pixels. They have to
    // be consumed before the test for an empty remainder, or they would be taken for pixel data.
    if (type == 44 && (!in.F32(image.nearValue) || !in.F32(image.farValue)))
        return false;
    if (image.bytesPerPixel != 1 && image.bytesPerPixel != 4)
        return false;
    // A failed read-back sends the header alone.
    if (in.Left() == 0)
        return true;
    const uint64_t size = uint64_t(image.width) * image.height * image.bytesPerPixel;
    // The remainder must match exactly, so both short and surplus data fail: a 2 x 3 image at 4
    // bytes per pixel needs 24 bytes.
    return size == in.Left() && in.Bytes(image.pixels, size_t(size));
}

bool DecodeTesselDrawState(const std::vector<uint8_t>& payload, TesselDrawState& state)
{
    state = TesselDrawState();
    Cursor in(payload);
    if (!in.U32(state.recordIndex) || !in.Flag(state.hasCamera))
        return false;
    // Camera fields are on the wire only if the flag is set, and the corners only if the frustum
    // flag inside them is set too. Reading them regardless would shift every later field.
    if (state.hasCamera) {
        if (!in.F32(state.nearValue) || !in.F32(state.farValue) || !in.F32(state.aspect) || !in.F32(state.fov) ||
            !in.Flag(state.orthogonal) || !in.Floats(state.cameraTransform, 16) || !in.Flag(state.hasFrustum))
            return false;
        // Reads the eight corners of three floats as one run of 24, relying on the array's rows
        // lying next to each other.
        if (state.hasFrustum && !in.Floats(&state.corners[0][0], 24))
            return false;
    }
    if (!in.Floats(state.projection, 16) || !in.Floats(state.view, 16) || !in.Floats(state.world, 16) ||
        !in.Floats(state.decoding, 16))
        return false;
    int32_t count = 0;
    if (!in.Count(count, 1))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        TesselBuffer buffer;
        if (!ReadBuffer(in, buffer))
            return false;
        state.streamBuffers.push_back(std::move(buffer));
    }
    int32_t again = 0;
    // The stream count is sent a second time after the buffers and has to agree. That keeps
    // streams and streamBuffers the same length, which FormatTesselDrawState needs because it
    // indexes both with one counter.
    if (!in.I32(state.vertexCount) || !in.I32(state.smallCount) || !in.I32(again) || again != count)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        TesselStream stream;
        if (!in.U32(stream.attribute) || !in.U32(stream.componentType) || !in.I16(stream.componentCount) ||
            !in.I16(stream.stride) || !in.I32(stream.offset) || !in.U32(stream.bufferIndex) ||
            !in.Flag(stream.hasRange))
            return false;
        // The six range floats follow only when flagged; otherwise the stream keeps its zeros.
        if (stream.hasRange && !in.Floats(stream.range, 6))
            return false;
        state.streams.push_back(stream);
    }
    if (!in.U32(state.primitiveType) || !in.U32(state.indexType) || !in.I32(state.indexOffset) ||
        !in.I32(state.primitiveCount) || !in.I32(state.indexCount) || !in.I32(state.firstVertex) ||
        !in.I32(state.indexVertexCount) || !ReadBuffer(in, state.indexBuffer))
        return false;
    return in.Left() == 0;
}

// Expects a state with at least as many streamBuffers as streams, as a successful
// DecodeTesselDrawState leaves it; a state filled in by hand must keep to that. Stream ranges,
// smallCount and indexVertexCount are not printed.
std::string FormatTesselDrawState(const TesselDrawState& state)
{
    std::string text;
    char line[256];
    // Appends the name and the 16 values in stored order on one line. It formats one number at a
    // time through the shared buffer, so the full row need not fit into its 256 bytes.
    const auto matrix = [&](const char* name, const float* m) {
        text += name;
        for (int i = 0; i < 16; ++i) {
            std::snprintf(line, sizeof line, " %g", double(m[i]));
            text += line;
        }
        text += "\n";
    };
    std::snprintf(line, sizeof line, "record %u\n", state.recordIndex);
    text += line;
    if (state.hasCamera) {
        std::snprintf(line, sizeof line, "camera near %g far %g aspect %g fov %g%s\n", double(state.nearValue),
                      double(state.farValue), double(state.aspect), double(state.fov),
                      state.orthogonal ? " orthogonal" : "");
        text += line;
        matrix("camera transform", state.cameraTransform);
        for (int i = 0; state.hasFrustum && i < 8; ++i) {
            std::snprintf(line, sizeof line, "corner %d %g %g %g\n", i, double(state.corners[i][0]),
                          double(state.corners[i][1]), double(state.corners[i][2]));
            text += line;
        }
    } else {
        text += "no camera\n";
    }
    matrix("projection", state.projection);
    matrix("view", state.view);
    matrix("world", state.world);
    matrix("decoding", state.decoding);
    for (size_t i = 0; i < state.streams.size(); ++i) {
        const TesselStream& stream = state.streams[i];
        // An index with all bits set means no buffer and is printed as -1.
        std::snprintf(line, sizeof line, "stream %zu attribute %u type %u count %d stride %d offset %d buffer %d\n", i,
                      stream.attribute, stream.componentType, stream.componentCount, stream.stride, stream.offset,
                      stream.bufferIndex == 0xFFFFFFFFu ? -1 : int(stream.bufferIndex));
        text += line;
        const TesselBuffer& buffer = state.streamBuffers[i];
        // The buffer line appears only beside the stream whose record is present; later streams
        // that share the buffer show just its index.
        if (buffer.present) {
            std::snprintf(line, sizeof line, "  buffer id %d size %d usage %u kind %u contents %zu bytes\n", buffer.id,
                          buffer.size, buffer.usage, buffer.kind, buffer.contents.size());
            text += line;
        }
    }
    std::snprintf(line, sizeof line,
                  "vertices %d; primitive type %u index type %u offset %d primitives %d indices %d first %d\n",
                  state.vertexCount, state.primitiveType, state.indexType, state.indexOffset, state.primitiveCount,
                  state.indexCount, state.firstVertex);
    text += line;
    if (state.indexBuffer.present) {
        std::snprintf(line, sizeof line, "index buffer id %d size %d contents %zu bytes\n", state.indexBuffer.id,
                      state.indexBuffer.size, state.indexBuffer.contents.size());
        text += line;
    }
    return text;
}

bool DecodeTesselNamedScopes(const std::vector<uint8_t>& payload, std::vector<std::string>& names)
{
    names.clear();
    Cursor in(payload);
    int32_t count = 0;
    if (!in.Count(count, 1))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        std::string name;
        if (!in.String(name))
            return false;
        names.push_back(std::move(name));
    }
    return in.Left() == 0;
}

bool DecodeTesselCaptureResults(const std::vector<uint8_t>& payload, TesselCaptureResults& results)
{
    results = TesselCaptureResults();
    Cursor in(payload);
    int32_t count = 0;
    // Each record: a string's zero, the duration, three flags, the range and
    // the name flag.
    if (!in.I32(results.framesPerVariant) || !in.Count(count, 1 + 8 + 3 + 8 + 1))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        TesselCaptureRecord record;
        if (!in.String(record.label) || !in.I64(record.duration) || !in.Flag(record.drawOff) ||
            !in.Flag(record.rasterOff) || !in.Flag(record.textureFetchOff) || !in.I32(record.firstDraw) ||
            !in.I32(record.lastDraw) || !in.Flag(record.nameFilter))
            return false;
        results.records.push_back(std::move(record));
    }
    return in.Left() == 0;
}

bool DecodeTesselAnimatorList(const std::vector<uint8_t>& payload, std::vector<TesselAnimator>& animators)
{
    animators.clear();
    Cursor in(payload);
    int32_t count = 0;
    // Each entry: at least a string's zero and the id.
    if (!in.Count(count, 5))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        TesselAnimator animator;
        if (!in.String(animator.name) || !in.U32(animator.id))
            return false;
        animators.push_back(animator);
    }
    return in.Left() == 0;
}

namespace {

// Deeper trees than any animator builds are refused rather than followed
// into a stack overflow.
constexpr int32_t kMaxAnimationDepth = 64;

// Appends the node before its children, which yields pre-order, and passes the same cursor down,
// so each subtree is consumed completely before the next sibling starts. The root has depth 0 and
// the deepest accepted node 63. A failure at any level ends the whole walk.
bool ReadAnimationNode(Cursor& in, int32_t depth, std::vector<TesselAnimationNode>& nodes)
{
    TesselAnimationNode node;
    node.depth = depth;
    // Each child: at least a string's zero, the value and its child count.
    if (depth >= kMaxAnimationDepth || !in.String(node.name) || !in.U32(node.value) || !in.Count(node.children, 9))
        return false;
    // Stores a copy, so the loop's bound comes from the local node and stays valid when the
    // recursion makes the vector reallocate.
    nodes.push_back(node);
    for (int32_t i = 0; i < node.children; ++i)
        if (!ReadAnimationNode(in, depth + 1, nodes))
            return false;
    return true;
}

}  // namespace

bool DecodeTesselAnimatorDetails(const std::vector<uint8_t>& payload, TesselAnimatorDetails& details)
{
    details = TesselAnimatorDetails();
    Cursor in(payload);
    int32_t sources = 0;
    // A source is at least an empty file name's zero and a clip count, 5 bytes; a clip is a name's
    // zero and two 32-bit values, 9.
    if (!in.Count(sources, 5))
        return false;
    for (int32_t i = 0; i < sources; ++i) {
        TesselAnimationSource source;
        int32_t clips = 0;
        if (!in.String(source.file) || !in.Count(clips, 9))
            return false;
        for (int32_t c = 0; c < clips; ++c) {
            TesselAnimationClip clip;
            if (!in.String(clip.name) || !in.U32(clip.first) || !in.U32(clip.second))
                return false;
            source.clips.push_back(clip);
        }
        details.sources.push_back(source);
    }
    // Exactly one root follows the sources, without a count before it, so a payload that ends
    // after the sources fails.
    return ReadAnimationNode(in, 0, details.nodes) && in.Left() == 0;
}

bool DecodeTesselAnimatorState(const std::vector<uint8_t>& payload, TesselAnimatorState& state)
{
    state = TesselAnimatorState();
    Cursor in(payload);
    // The test for four remaining bytes guards the subtraction below, which would otherwise wrap
    // to a huge size.
    if (!in.I64(state.time) || !in.Flag(state.active) || !in.F32(state.weight) || in.Left() < 4)
        return false;
    // The tree has no length of its own, so it is found from the end: with 20 bytes left, 16 are
    // tree and the last 4 the node count. That final read uses up the payload, so no check for
    // leftovers is needed.
    if (!in.Bytes(state.tree, in.Left() - 4))
        return false;
    return in.U32(state.nodeCount);
}

// Walks the tiles in order and writes only the set or coded ones. Apart from 0 and -1, pixelCount
// is not compared with the number of pixels actually set. A failure partway leaves the pixels
// written so far in the output.
bool DecodeTesselCoverage(int32_t width, int32_t height, int32_t pixelCount, const uint8_t* types, int32_t typesLength,
                          const uint8_t* codes, int32_t codesLength, std::vector<uint8_t>& pixels, std::string* error)
{
    const auto fail = [&](const char* text) {
        if (error != nullptr) {
            *error = text;
        }
        return false;
    };
    // Must come before the sizes are cast to size_t, where a negative value would become enormous.
    if (width < 0 || height < 0 || typesLength < 0 || codesLength < 0) {
        return fail("negative coverage size");
    }
    // Starts with everything clear, so empty tiles need no work and a count of 0 is finished here.
    // For 0 and -1 the chunks are never touched and may be empty.
    pixels.assign(size_t(width) * size_t(height), 0);
    if (pixelCount == 0) {
        return true;
    }
    if (pixelCount == -1) {
        pixels.assign(pixels.size(), 1);
        return true;
    }
    const int64_t tiles = int64_t((height + 7) >> 3) * ((width + 7) >> 3);
    // Rounds two bits per tile up to whole bytes; adding 6 is enough because 2 * tiles is even.
    // Four tiles give 14 >> 3 = 1 byte, five give 16 >> 3 = 2.
    if (int64_t(typesLength) < ((2 * tiles + 6) >> 3)) {
        return fail("coverage tile types too short");
    }
    // Position in the codes, carried from tile to tile. Codes have no per-tile offsets, so no tile
    // can be skipped or decoded out of order.
    int32_t read = 0;
    int64_t tile = 0;
    for (int32_t ty = 0; ty < height; ty += 8) {
        const int32_t rows = std::min<int32_t>(8, height - ty);
        for (int32_t tx = 0; tx < width; tx += 8, ++tile) {
            const int32_t columns = std::min<int32_t>(8, width - tx);
            // Tiles at the right and bottom edges are cut to the box, and their codes cover only
            // the pixels that remain. A box 10 wide and 9 high has tiles of 64, 16, 8 and 2
            // pixels.
            const int32_t count = rows * columns;
            // Four types share a byte, the lowest bits first: tile 5 is in byte 1, bits 2 and 3.
            const uint32_t type = (types[tile >> 2] >> ((tile & 3) * 2)) & 3u;
            // Maps a pixel's number within the tile to the box, using the tile's cut width. In the
            // second tile of a box 10 wide, columns is 2, so pixel 3 is row 1, x = 8 + 1 = 9.
            const auto put = [&](int32_t i, uint8_t value) {
                pixels[size_t(ty + i / columns) * size_t(width) + size_t(tx + i % columns)] = value;
            };
            if (type == 2) {
                for (int32_t i = 0; i < count; ++i) {
                    put(i, 1);
                }
            } else if (type == 0) {
                const int32_t bytes = (count + 7) >> 3;
                // Compares with what is left instead of adding to read, which stays within
                // codesLength.
                if (codesLength - read < bytes) {
                    return fail("coverage codes too short");
                }
                for (int32_t i = 0; i < count; ++i) {
                    // Bits are taken from the lowest up: in a tile two columns wide, 0x05 sets
                    // pixels 0 and 2, the left column of the first two rows.
                    put(i, (codes[read + (i >> 3)] >> (i & 7)) & 1);
                }
                read += bytes;
            } else if (type == 3) {
                int32_t i = 0;
                // The flag in the run byte ends the tile, not the pixel count: 0xC5 is a last run
                // of five set pixels. Pixels after a last run that stops early stay 0. A length of
                // 0 is accepted and writes nothing, and since a run reaches at most 63, a full
                // 64-pixel tile needs at least two.
                for (bool last = false; !last;) {
                    if (read >= codesLength) {
                        return fail("coverage codes too short");
                    }
                    const uint8_t run = codes[read++];
                    last = (run & 0x80) != 0;
                    const int32_t length = run & 63;
                    if (length > count - i) {
                        return fail("coverage run past its tile");
                    }
                    for (int32_t r = 0; r < length; ++r) {
                        put(i++, (run >> 6) & 1);
                    }
                }
            }
        }
    }
    return true;
}

int32_t TesselAnalyzerCapture::column(const std::string& name) const
{
    // A linear search that returns the first match if a name occurs twice. The id is simply the
    // position in the list, so the order of columns must not change after decoding.
    const auto found = std::find(columns.begin(), columns.end(), name);
    return found != columns.end() ? int32_t(found - columns.begin()) : -1;
}

int32_t TesselAnalyzerCapture::value(const TesselAnalyzerDraw& draw, const std::string& name) const
{
    const int32_t id = column(name);
    // A draw may carry fewer values than there are columns. An unknown name also gives 0, so
    // callers who must tell the two apart should ask column() first.
    return id >= 0 && size_t(id) < draw.values.size() ? draw.values[size_t(id)] : 0;
}

int32_t TesselAnalyzerCapture::link(const TesselAnalyzerDraw& draw, const std::string& name) const
{
    const int32_t id = column(name);
    // The first link with the column's id wins. The id is tested before the comparison because -1
    // cast to unsigned could equal a stored id with all bits set.
    for (const auto& [linked, coverage] : draw.links) {
        if (id >= 0 && linked == uint32_t(id))
            return coverage;
    }
    return -1;
}

bool DecodeTesselAnalyzerCapture(const std::vector<uint8_t>& payload, TesselAnalyzerCapture& capture)
{
    capture = TesselAnalyzerCapture();
    Cursor in(payload);
    int32_t count = 0;
    if (!in.Count(count, 1))
        return false;
    capture.columns.resize(size_t(count));
    for (std::string& name : capture.columns) {
        if (!in.String(name))
            return false;
    }
    // A frame is at least its name's zero and five 32-bit fields, 21 bytes; below, a draw is at
    // least a frame index and two counts, 12, and a coverage seven fields and two chunk lengths,
    // 36.
    if (!in.Count(count, 21))
        return false;
    capture.frames.resize(size_t(count));
    for (TesselAnalyzerFrame& frame : capture.frames) {
        uint32_t bytesPerPixel = 0;
        if (!in.String(frame.name) || !in.U32(frame.width) || !in.U32(frame.height) || !in.I32(frame.subId) ||
            !in.I32(frame.aux) || !in.U32(bytesPerPixel))
            return false;
        // A pixel size of 0 marks a frame without an image: no pixel bytes follow, and the width
        // and height just read are kept.
        if (bytesPerPixel == 0)
            continue;
        const uint64_t bytes = uint64_t(frame.width) * frame.height * bytesPerPixel;
        if (bytesPerPixel != 4 || bytes > in.Left() || !in.Bytes(frame.pixels, size_t(bytes)))
            return false;
    }
    if (!in.Count(count, 12))
        return false;
    capture.draws.resize(size_t(count));
    for (TesselAnalyzerDraw& draw : capture.draws) {
        int32_t values = 0;
        int32_t links = 0;
        // Frames are already complete here, so the index can be checked at once.
        if (!in.U32(draw.frame) || draw.frame >= capture.frames.size() || !in.Count(values, 4))
            return false;
        draw.values.resize(size_t(values));
        for (int32_t& value : draw.values) {
            if (!in.I32(value))
                return false;
        }
        if (!in.Count(links, 8))
            return false;
        draw.links.resize(size_t(links));
        for (auto& [column, coverage] : draw.links) {
            if (!in.U32(column) || !in.I32(coverage) || coverage < -1)
                return false;
        }
    }
    if (!in.Count(count, 36))
        return false;
    capture.coverages.resize(size_t(count));
    for (TesselAnalyzerCoverage& coverage : capture.coverages) {
        uint32_t chunks = 0;
        int32_t length = 0;
        // The two chunks are the tile types and then the codes, each behind its own length. They
        // are stored packed; whether they suit the box only shows when DecodeTesselCoverage
        // unpacks them.
        if (!in.U32(coverage.draw) || coverage.draw >= capture.draws.size() || !in.U32(coverage.x) ||
            !in.U32(coverage.y) || !in.U32(coverage.width) || !in.U32(coverage.height) ||
            !in.I32(coverage.pixelCount) || !in.U32(chunks) || chunks != 2)
            return false;
        if (!in.I32(length) || length < 0 || !in.Bytes(coverage.types, size_t(length)))
            return false;
        if (!in.I32(length) || length < 0 || !in.Bytes(coverage.codes, size_t(length)))
            return false;
    }
    // Links point forward to coverages that come later in the payload, so their upper bound can be
    // tested only now. The value -1 stands for no coverage and is passed over; lower values were
    // refused while reading.
    for (const TesselAnalyzerDraw& draw : capture.draws) {
        for (const auto& link : draw.links) {
            if (link.second >= 0 && size_t(link.second) >= capture.coverages.size())
                return false;
        }
    }
    return in.Left() == 0;
}

}  // namespace dbgclient
