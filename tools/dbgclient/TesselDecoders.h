#pragma once

// The engine debugger's messages ("TESSEL"): what the 3D engine reports of
// its frames, scopes and resources. Each decoder fails (false) on a payload
// cut short, a count that does not fit what is left, or bytes left over.

#include <cstdint>
#include <string>
#include <vector>

namespace dbgclient {

// Message 40: the frame's scope trace at a break.
struct TesselTraceRecord {
    uint32_t id = 0;
    std::string name;
    int64_t begin = 0;
    int64_t end = 0;
    int32_t depth = 0;
    int32_t drawIndex = -1;
};
struct TesselDrawInfo {
    int32_t vertexCount = 0;
    uint32_t primitiveType = 0;
    int32_t indexCount = 0;
};
struct TesselTrace {
    int32_t recordIndex = 0;
    std::vector<TesselDrawInfo> draws;
    std::vector<TesselTraceRecord> records;
};
bool DecodeTesselTrace(const std::vector<uint8_t>& payload, TesselTrace& trace);

// Message 54: the 22 scope names with their switches, then the watch kinds.
struct TesselScopeTable {
    std::vector<std::pair<std::string, bool>> scopes;
    std::vector<std::string> watchKinds;
};
bool DecodeTesselScopeTable(const std::vector<uint8_t>& payload, TesselScopeTable& table);

// A hardware buffer as messages 42 and 51 describe it.
struct TesselBuffer {
    bool present = false;
    int32_t counterId = 0;
    int32_t references = 0;
    int32_t id = 0;
    uint32_t usage = 0;
    int32_t size = 0;
    bool clientData = false;
    bool bound = false;
    uint32_t kind = 0;
    bool hasContents = false;
    std::vector<uint8_t> contents;
};
// Message 51.
bool DecodeTesselBufferList(const std::vector<uint8_t>& payload, std::vector<TesselBuffer>& buffers);

// Message 37: one texture, with its 128 x 128 thumbnail (R8G8B8A8) when asked.
struct TesselTexture {
    int32_t counterId = 0;
    int32_t references = 0;
    int32_t id = 0;
    std::string name;
    std::string registeredName;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t hostMemory = 0;
    uint32_t videoMemory = 0;
    bool mipmaps = false;
    int32_t substitution = 0;
    std::string format;
    std::string storedFormat;
    bool loaded = false;
    uint32_t thumbnailWidth = 0;
    uint32_t thumbnailHeight = 0;
    std::vector<uint8_t> thumbnail;
};
bool DecodeTesselTexture(const std::vector<uint8_t>& payload, TesselTexture& texture);

// Message 55: one tile of a texture level (R8G8B8A8).
struct TesselTile {
    int32_t textureId = 0;
    int32_t level = 0;
    uint32_t levelWidth = 0;
    uint32_t levelHeight = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};
bool DecodeTesselTile(const std::vector<uint8_t>& payload, TesselTile& tile);

// Message 38: the scene graph in pre-order.
struct TesselSceneNode {
    std::string uid;
    std::string type;
    std::string name;
    uint32_t children = 0;
};
bool DecodeTesselScene(const std::vector<uint8_t>& payload, std::vector<TesselSceneNode>& nodes);

// Messages 43, 44, 45 and 63: an image of the current render target; the
// depth image (44) carries the camera's near and far values too.
struct TesselImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytesPerPixel = 0;
    float nearValue = 0.0f;
    float farValue = 0.0f;
    std::vector<uint8_t> pixels;
};
bool DecodeTesselImage(int32_t type, const std::vector<uint8_t>& payload, TesselImage& image);

// Message 42: the state of one draw.
struct TesselStream {
    uint32_t attribute = 0;
    uint32_t componentType = 0;
    int32_t componentCount = 0;
    int32_t stride = 0;
    int32_t offset = 0;
    // Among the buffer records written with contents; all bits set for a
    // stream without buffer.
    uint32_t bufferIndex = 0;
    bool hasRange = false;
    float range[6] = {};
};
struct TesselDrawState {
    uint32_t recordIndex = 0;
    bool hasCamera = false;
    float nearValue = 0.0f;
    float farValue = 0.0f;
    float aspect = 0.0f;
    float fov = 0.0f;
    bool orthogonal = false;
    float cameraTransform[16] = {};
    bool hasFrustum = false;
    float corners[8][3] = {};
    float projection[16] = {};
    float view[16] = {};
    float world[16] = {};
    float decoding[16] = {};
    // One entry per stream: a record for a buffer not named before,
    // otherwise absent (present false).
    std::vector<TesselBuffer> streamBuffers;
    int32_t vertexCount = 0;
    int32_t smallCount = 0;
    std::vector<TesselStream> streams;
    uint32_t primitiveType = 0;
    uint32_t indexType = 0;
    int32_t indexOffset = 0;
    int32_t primitiveCount = 0;
    int32_t indexCount = 0;
    int32_t firstVertex = 0;
    int32_t indexVertexCount = 0;
    TesselBuffer indexBuffer;
};
bool DecodeTesselDrawState(const std::vector<uint8_t>& payload, TesselDrawState& state);

// Prints a decoded draw state as text, one item a line.
std::string FormatTesselDrawState(const TesselDrawState& state);

// Message 60: the catalogue of named scopes, in the order first seen.
bool DecodeTesselNamedScopes(const std::vector<uint8_t>& payload, std::vector<std::string>& names);

// Message 61: the capture sequence's records, each with its frame's duration
// in microseconds.
struct TesselCaptureRecord {
    std::string label;
    int64_t duration = 0;
    bool drawOff = false;
    bool rasterOff = false;
    bool textureFetchOff = false;
    int32_t firstDraw = 0;
    int32_t lastDraw = 0;
    bool nameFilter = false;
};
struct TesselCaptureResults {
    int32_t framesPerVariant = 0;
    std::vector<TesselCaptureRecord> records;
};
bool DecodeTesselCaptureResults(const std::vector<uint8_t>& payload, TesselCaptureResults& results);

// Message 65: the animators of the live scene, by name and id.
struct TesselAnimator {
    std::string name;
    uint32_t id = 0;
};
bool DecodeTesselAnimatorList(const std::vector<uint8_t>& payload, std::vector<TesselAnimator>& animators);

// Message 66: one animator's sources with their clips, then its tree of
// animation nodes in pre-order (each node's child count tells the shape).
struct TesselAnimationClip {
    std::string name;
    uint32_t first = 0;
    uint32_t second = 0;
};
struct TesselAnimationSource {
    std::string file;
    std::vector<TesselAnimationClip> clips;
};
struct TesselAnimationNode {
    std::string name;
    uint32_t value = 0;
    int32_t children = 0;
    int32_t depth = 0;
};
struct TesselAnimatorDetails {
    std::vector<TesselAnimationSource> sources;
    std::vector<TesselAnimationNode> nodes;
};
bool DecodeTesselAnimatorDetails(const std::vector<uint8_t>& payload, TesselAnimatorDetails& details);

// Message 67: the watched animator's state. The tree after the root's own
// activity and weight is kept as bytes: its node kinds are not marked.
struct TesselAnimatorState {
    int64_t time = 0;
    bool active = false;
    float weight = 0.0f;
    std::vector<uint8_t> tree;
    uint32_t nodeCount = 0;
};
bool DecodeTesselAnimatorState(const std::vector<uint8_t>& payload, TesselAnimatorState& state);

// The pixel set of a GPU analyzer coverage (its box, pixel count and two
// chunks): `pixels` (width x height of the box, row by row) gets 1 at every
// set pixel. Tiles of 8 x 8 from the box's corner, row by row, each with a
// 2-bit type (four to a byte): 0 bit mask of ceil(n / 8) bytes, 1 empty,
// 2 full, 3 runs of one byte each (length in bits 0-5, value in bit 6,
// bit 7 on the tile's last run). A pixel count of -1 means every pixel.
// False, with the reason in `error`, for chunks cut short or a run past
// its tile.
bool DecodeTesselCoverage(int32_t width, int32_t height, int32_t pixelCount, const uint8_t* types, int32_t typesLength,
                          const uint8_t* codes, int32_t codesLength, std::vector<uint8_t>& pixels,
                          std::string* error = nullptr);

// Message 68: a GPU analyzer capture. Values of a draw are by column id
// (ids past the list read as 0); links are (column id, coverage index, -1
// for none); a frame's image is height x width R8G8B8A8 pixels, or empty.
struct TesselAnalyzerFrame {
    std::string name;
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t subId = 0;
    int32_t aux = 0;
    std::vector<uint8_t> pixels;
};
struct TesselAnalyzerDraw {
    uint32_t frame = 0;
    std::vector<int32_t> values;
    std::vector<std::pair<uint32_t, int32_t>> links;
};
struct TesselAnalyzerCoverage {
    uint32_t draw = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t pixelCount = 0;
    std::vector<uint8_t> types;
    std::vector<uint8_t> codes;
};
struct TesselAnalyzerCapture {
    std::vector<std::string> columns;
    std::vector<TesselAnalyzerFrame> frames;
    std::vector<TesselAnalyzerDraw> draws;
    std::vector<TesselAnalyzerCoverage> coverages;

    // The column's id; -1 when the capture has no such column.
    int32_t column(const std::string& name) const;
    // The draw's value of `name` (0 when absent, as the engine means it).
    int32_t value(const TesselAnalyzerDraw& draw, const std::string& name) const;
    // The coverage the draw links to `name`; -1 when none.
    int32_t link(const TesselAnalyzerDraw& draw, const std::string& name) const;
};
// Fails also on a frame image of another size than width x height x 4, a
// draw that names a frame past the list, a link past the coverages or a
// coverage that names a draw past the list.
bool DecodeTesselAnalyzerCapture(const std::vector<uint8_t>& payload, TesselAnalyzerCapture& capture);

}  // namespace dbgclient
