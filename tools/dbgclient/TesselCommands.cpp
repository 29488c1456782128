// dbgclient's commands for the engine debugger ("TESSEL"):
//   dbgclient tessel textures ADDRESS PORT FOLDER [--wait MS]
//       lists the engine's textures, saves each one's thumbnail as
//       FOLDER/thumbnail-ID.png and its level 0, gathered from the tiles the
//       engine sends, as FOLDER/texture-ID.png
//   dbgclient tessel scene ADDRESS PORT [--wait MS]
//       prints the scene graph, one node a line, indented by depth
//   dbgclient tessel break ADDRESS PORT SCOPE [--wait MS]
//       stops the renderer at the next scope SCOPE (0 to 21), prints the
//       scope trace and the draw state, saves nothing, then lets the frame go
//       on and switches recording off again
//   dbgclient tessel animators ADDRESS PORT [ID [FRAMES]] [--wait MS]
//       lists the animators of the live scene; with ID watches that one and
//       prints its sources, clips and animation nodes; with FRAMES (above 0)
//       prints that many of its per-frame state reports
//   dbgclient tessel capture ADDRESS PORT FOLDER [OPTION=VALUE ...] [--wait MS]
//       asks for a GPU analyzer capture of the next frame (options
//       "add_triangles" and "read_frame_buffer" when none is given), prints
//       the progress reports, then the columns, the frames (each image saved
//       as FOLDER/frame-INDEX.png), the draws' values and links and the
//       coverages with the pixels they decode to
//   dbgclient tessel capture-filter ADDRESS PORT names [--wait MS]
//       prints the catalogue of named scopes, one name a line
//   dbgclient tessel capture-filter ADDRESS PORT [OPTION...] [--wait MS]
//       sets the default capture filter: mode=N (0 to 4), draw, raster and
//       texture switch that stage off, first=N and last=N bound the frame's
//       driver draws it applies to, by-name applies it only inside the named
//       scopes given as scope=NAME (any number; scope= implies by-name).
//       No option clears the filter.
//   dbgclient tessel cost ADDRESS PORT [per-scope] [--wait MS]
//       runs the rendering cost capture and prints one line per variant:
//       label, drawOff, rasterOff, textureFetchOff, nameFilter and the
//       average frame time in microseconds of its frames
//   dbgclient tessel filter ADDRESS PORT draws|materials [VALUE...]
//       sets the GPU analyzer's draw filter (draw identifiers) or material
//       filter (RENDERER,TECHNIQUE,PASS triples); without values clears it
//   dbgclient tessel substitute ADDRESS PORT TEXTURE MODE
//       substitutes texture id TEXTURE: mode 0 none, 1 its mip-level
//       pictures, 2 the 1 x 1 placeholder of its type
//   dbgclient tessel shader-test ADDRESS PORT TARGET FILE [--wait MS]
//       compiles FILE's shader for TARGET (a shader target name such as
//       "GLSL ES Fragment") and prints the compiler's log; exit status 1
//       when the log is not empty or nothing answers
//   dbgclient tessel program-replace ADDRESS PORT PROGRAM FILE
//       replaces the attributes of the shader program named PROGRAM with
//       FILE's attribute XML (such as its dump, edited)

#include "TesselCommands.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DbgClient.h"
#include "TesselDecoders.h"

namespace dbgclient {

namespace {

constexpr const char* kModule = "TESSEL";

int TesselUsage()
{
    std::fprintf(stderr,
                 "usage: dbgclient tessel textures ADDRESS PORT FOLDER [--wait MS]\n"
                 "       dbgclient tessel scene ADDRESS PORT [--wait MS]\n"
                 "       dbgclient tessel break ADDRESS PORT SCOPE [--wait MS]\n"
                 "       dbgclient tessel animators ADDRESS PORT [ID [FRAMES]] [--wait MS]\n"
                 "       dbgclient tessel capture ADDRESS PORT FOLDER [OPTION=VALUE ...] [--wait MS]\n"
                 "       dbgclient tessel capture-filter ADDRESS PORT names|[OPTION...] [--wait MS]\n"
                 "       dbgclient tessel cost ADDRESS PORT [per-scope] [--wait MS]\n"
                 "       dbgclient tessel filter ADDRESS PORT draws|materials [VALUE...]\n"
                 "       dbgclient tessel substitute ADDRESS PORT TEXTURE MODE\n"
                 "       dbgclient tessel shader-test ADDRESS PORT TARGET FILE [--wait MS]\n"
                 "       dbgclient tessel program-replace ADDRESS PORT PROGRAM FILE [--wait MS]\n");
    return 2;
}

bool SavePNG(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgba)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool written = false;
    if (png != nullptr && info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (uint32_t y = 0; y < height; ++y)
            png_write_row(png, const_cast<png_bytep>(rgba + size_t(y) * width * 4));
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && written;
}

struct Args {
    std::string address;
    int port = 0;
    std::vector<const char*> operands;
    int waitMs = 5000;
};

bool Parse(int argc, char** argv, Args& args)
{
    if (argc < 5)
        return false;
    args.address = argv[3];
    args.port = std::atoi(argv[4]);
    for (int i = 5; i < argc; ++i) {
        if (std::strcmp(argv[i], "--wait") == 0 && i + 1 < argc)
            args.waitMs = std::atoi(argv[++i]);
        else
            args.operands.push_back(argv[i]);
    }
    return true;
}

bool Open(const Args& args, Connection& connection)
{
    std::string error;
    if (!connection.Connect(args.address, args.port, 2000, error)) {
        std::fprintf(stderr, "dbgclient: %s\n", error.c_str());
        return false;
    }
    return true;
}

// The next TESSEL message of `type`, skipping others.
std::optional<Message> Expect(Connection& connection, int32_t type, int waitMs)
{
    while (std::optional<Message> message = connection.Receive(kModule, waitMs)) {
        if (message->type == type)
            return message;
    }
    return std::nullopt;
}

int Textures(const Args& args)
{
    if (args.operands.size() != 1)
        return TesselUsage();
    const std::string folder = args.operands[0];
    Connection connection;
    if (!Open(args, connection))
        return 1;
    // The list's start carries no count: the scene graph asked for right
    // after it answers only once every record is out, however long the
    // thumbnails take to draw.
    if (!connection.Send({kModule, 0, PayloadWriter().Int32(1).Data()}) || !connection.Send({kModule, 1, {}}) ||
        !Expect(connection, 36, args.waitMs)) {
        std::fprintf(stderr, "dbgclient: no texture list\n");
        return 1;
    }
    std::vector<TesselTexture> textures;
    for (;;) {
        std::optional<Message> message = connection.Receive(kModule, args.waitMs);
        if (message && message->type == 38)
            break;
        TesselTexture texture;
        if (!message || message->type != 37 || !DecodeTesselTexture(message->payload, texture)) {
            std::fprintf(stderr, "dbgclient: bad texture record\n");
            return 1;
        }
        textures.push_back(std::move(texture));
    }
    int failures = 0;
    for (const TesselTexture& texture : textures) {
        std::printf("%d\t%ux%u\t%s\t%s\t%s\n", int(texture.id), texture.width, texture.height, texture.format.c_str(),
                    texture.loaded ? "loaded" : "not loaded", texture.name.c_str());
        if (!texture.thumbnail.empty()) {
            const std::string path = folder + "/thumbnail-" + std::to_string(texture.id) + ".png";
            failures +=
                SavePNG(path, texture.thumbnailWidth, texture.thumbnailHeight, texture.thumbnail.data()) ? 0 : 1;
        }
        if (!connection.Send({kModule, 12, PayloadWriter().Int32(texture.id).Int32(0).Data()}))
            return 1;
        std::vector<uint8_t> level;
        uint32_t width = 0;
        uint32_t height = 0;
        size_t covered = 0;
        while (width == 0 || covered < size_t(width) * height) {
            std::optional<Message> message = Expect(connection, 55, args.waitMs);
            TesselTile tile;
            if (!message || !DecodeTesselTile(message->payload, tile) || tile.x + tile.width > tile.levelWidth ||
                tile.y + tile.height > tile.levelHeight) {
                ++failures;
                break;
            }
            if (width == 0) {
                width = tile.levelWidth;
                height = tile.levelHeight;
                level.assign(size_t(width) * height * 4, 0);
            }
            for (uint32_t row = 0; row < tile.height; ++row) {
                std::memcpy(&level[((size_t(tile.y) + row) * width + tile.x) * 4],
                            &tile.pixels[size_t(row) * tile.width * 4], size_t(tile.width) * 4);
            }
            covered += size_t(tile.width) * tile.height;
        }
        if (width != 0 && covered >= size_t(width) * height) {
            const std::string path = folder + "/texture-" + std::to_string(texture.id) + ".png";
            failures += SavePNG(path, width, height, level.data()) ? 0 : 1;
        }
    }
    return failures == 0 ? 0 : 1;
}

int Scene(const Args& args)
{
    if (!args.operands.empty())
        return TesselUsage();
    Connection connection;
    if (!Open(args, connection))
        return 1;
    std::vector<TesselSceneNode> nodes;
    std::optional<Message> message;
    if (!connection.Send({kModule, 1, {}}) || !(message = Expect(connection, 38, args.waitMs)) ||
        !DecodeTesselScene(message->payload, nodes)) {
        std::fprintf(stderr, "dbgclient: no scene graph\n");
        return 1;
    }
    // Children left to print at each open level.
    std::vector<uint32_t> open;
    for (const TesselSceneNode& node : nodes) {
        while (!open.empty() && open.back() == 0)
            open.pop_back();
        if (!open.empty())
            --open.back();
        std::printf("%s%s\t%s\t%s\t%u\n", std::string(open.size() * 2, ' ').c_str(), node.type.c_str(),
                    node.name.c_str(), node.uid.c_str(), node.children);
        open.push_back(node.children);
    }
    return 0;
}

int Break(const Args& args)
{
    if (args.operands.size() != 1)
        return TesselUsage();
    const int scope = std::atoi(args.operands[0]);
    if (scope < 0 || scope > 21)
        return TesselUsage();
    Connection connection;
    if (!Open(args, connection))
        return 1;
    std::vector<uint8_t> switches(22, 0);
    switches[size_t(scope)] = 1;
    if (!connection.Send({kModule, 3, PayloadWriter().Int32(1).Int32(0).Int32(1).Int32(1).Data()}) ||
        !connection.Send({kModule, 4, switches}))
        return 1;
    int status = 1;
    bool stopped = false;
    while (std::optional<Message> message = connection.Receive(kModule, args.waitMs)) {
        if (message->type == 42) {
            TesselDrawState state;
            if (DecodeTesselDrawState(message->payload, state))
                std::printf("%s", FormatTesselDrawState(state).c_str());
        } else if (message->type == 40) {
            TesselTrace trace;
            if (!DecodeTesselTrace(message->payload, trace))
                break;
            std::printf("break at record %d\n", int(trace.recordIndex));
            for (const TesselTraceRecord& record : trace.records) {
                std::printf(
                    "%s%s\t%lld\t%lld\n", std::string(size_t(record.depth > 0 ? record.depth : 0) * 2, ' ').c_str(),
                    record.name.c_str(), static_cast<long long>(record.begin), static_cast<long long>(record.end));
            }
            stopped = true;
        } else if (message->type >= 43 && message->type <= 45) {
            TesselImage image;
            if (DecodeTesselImage(message->type, message->payload, image))
                std::printf("image %d: %ux%u, %zu bytes\n", int(message->type), image.width, image.height,
                            image.pixels.size());
            if (message->type == 45 && stopped) {
                status = 0;
                break;
            }
        }
    }
    // Let the frame go on, and leave nothing switched.
    connection.Send({kModule, 4, std::vector<uint8_t>(22, 0)});
    connection.Send({kModule, 3, PayloadWriter().Int32(0).Int32(0).Int32(1).Int32(1).Data()});
    connection.Send({kModule, 5, {}});
    if (!stopped)
        std::fprintf(stderr, "dbgclient: the renderer did not stop at scope %d\n", scope);
    return status;
}

int Animators(const Args& args)
{
    if (args.operands.size() > 2)
        return TesselUsage();
    Connection connection;
    if (!Open(args, connection))
        return 1;
    if (args.operands.empty()) {
        std::vector<TesselAnimator> animators;
        std::optional<Message> message;
        if (!connection.Send({kModule, 29, {}}) || !(message = Expect(connection, 65, args.waitMs)) ||
            !DecodeTesselAnimatorList(message->payload, animators)) {
            std::fprintf(stderr, "dbgclient: no animator list\n");
            return 1;
        }
        for (const TesselAnimator& animator : animators)
            std::printf("%u\t%s\n", animator.id, animator.name.c_str());
        return 0;
    }
    const uint32_t id = uint32_t(std::strtoul(args.operands[0], nullptr, 0));
    const int frames = args.operands.size() > 1 ? std::atoi(args.operands[1]) : 0;
    if (!connection.Send({kModule, 30, PayloadWriter().String("").Int32(int32_t(id)).Data()}))
        return 1;
    // A registered animator answers with its details, any other with the list.
    std::optional<Message> message;
    while ((message = connection.Receive(kModule, args.waitMs)) && message->type != 66 && message->type != 65) {}
    TesselAnimatorDetails details;
    if (!message || message->type != 66 || !DecodeTesselAnimatorDetails(message->payload, details)) {
        std::fprintf(stderr, "dbgclient: no animator %u\n", id);
        return 1;
    }
    for (const TesselAnimationSource& source : details.sources) {
        std::printf("source\t%s\n", source.file.c_str());
        for (const TesselAnimationClip& clip : source.clips)
            std::printf("  clip\t%s\t%u\t%u\n", clip.name.c_str(), clip.first, clip.second);
    }
    for (const TesselAnimationNode& node : details.nodes)
        std::printf("%snode\t%s\t%u\n", std::string(size_t(node.depth) * 2, ' ').c_str(), node.name.c_str(),
                    node.value);
    int status = 0;
    if (frames > 0) {
        if (!connection.Send({kModule, 31, PayloadWriter().Int32(frames).Data()}))
            return 1;
        for (int i = 0; i < frames; ++i) {
            TesselAnimatorState state;
            if (!(message = Expect(connection, 67, args.waitMs)) ||
                !DecodeTesselAnimatorState(message->payload, state)) {
                std::fprintf(stderr, "dbgclient: state report %d missing\n", i + 1);
                status = 1;
                break;
            }
            std::printf("state\t%lld\t%d\t%g\t%u\n", static_cast<long long>(state.time), state.active ? 1 : 0,
                        double(state.weight), state.nodeCount);
        }
    }
    // Leave nothing watched.
    connection.Send({kModule, 30, PayloadWriter().String("").Int32(0).Data()});
    return status;
}

int Capture(const Args& args)
{
    if (args.operands.empty())
        return TesselUsage();
    const std::string folder = args.operands[0];
    std::vector<std::pair<std::string, int32_t>> options;
    for (size_t i = 1; i < args.operands.size(); ++i) {
        const std::string operand = args.operands[i];
        const size_t equals = operand.find('=');
        if (equals == std::string::npos || equals == 0)
            return TesselUsage();
        options.emplace_back(operand.substr(0, equals), std::atoi(operand.c_str() + equals + 1));
    }
    if (options.empty())
        options = {{"add_triangles", 1}, {"read_frame_buffer", 1}};
    Connection connection;
    if (!Open(args, connection))
        return 1;
    PayloadWriter request;
    request.Int32(int32_t(options.size()));
    for (const auto& [name, value] : options)
        request.String(name).Int32(value);
    if (!connection.Send({kModule, 32, request.Data()}))
        return 1;
    std::optional<Message> message;
    while ((message = connection.Receive(kModule, args.waitMs)) && message->type != 68) {
        if (message->type == 70 && message->payload.size() == 4) {
            uint32_t draws = 0;
            std::memcpy(&draws, message->payload.data(), 4);
            std::printf("progress\t%u\n", draws);
        }
    }
    TesselAnalyzerCapture capture;
    if (!message || !DecodeTesselAnalyzerCapture(message->payload, capture)) {
        std::fprintf(stderr, "dbgclient: no capture\n");
        return 1;
    }
    int failures = 0;
    for (size_t i = 0; i < capture.columns.size(); ++i)
        std::printf("column\t%zu\t%s\n", i, capture.columns[i].c_str());
    for (size_t i = 0; i < capture.frames.size(); ++i) {
        const TesselAnalyzerFrame& frame = capture.frames[i];
        std::string saved = "-";
        if (!frame.pixels.empty()) {
            saved = folder + "/frame-" + std::to_string(i) + ".png";
            if (!SavePNG(saved, frame.width, frame.height, frame.pixels.data())) {
                std::fprintf(stderr, "dbgclient: could not write %s\n", saved.c_str());
                ++failures;
            }
        }
        std::printf("frame\t%zu\t%s\t%ux%u\t%d\t%d\t%s\n", i, frame.name.c_str(), frame.width, frame.height,
                    int(frame.subId), int(frame.aux), saved.c_str());
    }
    for (size_t i = 0; i < capture.draws.size(); ++i) {
        const TesselAnalyzerDraw& draw = capture.draws[i];
        std::printf("draw\t%zu\tframe %u\t", i, draw.frame);
        for (size_t v = 0; v < draw.values.size(); ++v)
            std::printf("%s%d", v == 0 ? "" : " ", int(draw.values[v]));
        for (const auto& [column, coverage] : draw.links)
            std::printf("\t%s->%d", column < capture.columns.size() ? capture.columns[column].c_str() : "?",
                        int(coverage));
        std::printf("\n");
    }
    for (size_t i = 0; i < capture.coverages.size(); ++i) {
        const TesselAnalyzerCoverage& coverage = capture.coverages[i];
        std::vector<uint8_t> pixels;
        std::string error;
        if (!DecodeTesselCoverage(int32_t(coverage.width), int32_t(coverage.height), coverage.pixelCount,
                                  coverage.types.data(), int32_t(coverage.types.size()), coverage.codes.data(),
                                  int32_t(coverage.codes.size()), pixels, &error)) {
            std::fprintf(stderr, "dbgclient: coverage %zu: %s\n", i, error.c_str());
            ++failures;
            continue;
        }
        size_t set = 0;
        for (uint8_t pixel : pixels)
            set += pixel;
        std::printf("coverage\t%zu\tdraw %u\t%u,%u %ux%u\t%d\t%zu\n", i, coverage.draw, coverage.x, coverage.y,
                    coverage.width, coverage.height, int(coverage.pixelCount), set);
    }
    return failures == 0 ? 0 : 1;
}

int CaptureFilter(const Args& args)
{
    Connection connection;
    if (!Open(args, connection))
        return 1;
    if (args.operands.size() == 1 && std::strcmp(args.operands[0], "names") == 0) {
        std::vector<std::string> names;
        std::optional<Message> message;
        if (!connection.Send({kModule, 21, {}}) || !(message = Expect(connection, 60, args.waitMs)) ||
            !DecodeTesselNamedScopes(message->payload, names)) {
            std::fprintf(stderr, "dbgclient: no named scopes\n");
            return 1;
        }
        for (const std::string& name : names)
            std::printf("%s\n", name.c_str());
        return 0;
    }
    int32_t mode = 0;
    int32_t first = 0;
    int32_t last = 1000000;
    bool draw = false;
    bool raster = false;
    bool texture = false;
    bool byName = false;
    std::vector<std::string> scopes;
    for (const char* option : args.operands) {
        if (std::strncmp(option, "mode=", 5) == 0)
            mode = std::atoi(option + 5);
        else if (std::strncmp(option, "first=", 6) == 0)
            first = std::atoi(option + 6);
        else if (std::strncmp(option, "last=", 5) == 0)
            last = std::atoi(option + 5);
        else if (std::strncmp(option, "scope=", 6) == 0) {
            scopes.emplace_back(option + 6);
            byName = true;
        } else if (std::strcmp(option, "draw") == 0)
            draw = true;
        else if (std::strcmp(option, "raster") == 0)
            raster = true;
        else if (std::strcmp(option, "texture") == 0)
            texture = true;
        else if (std::strcmp(option, "by-name") == 0)
            byName = true;
        else
            return TesselUsage();
    }
    PayloadWriter payload;
    payload.Int32(mode).Int32(draw ? 1 : 0).Int32(raster ? 1 : 0).Int32(texture ? 1 : 0).Int32(first).Int32(last);
    payload.Int32(byName ? 1 : 0);
    payload.Int32(int32_t(scopes.size()));
    for (const std::string& scope : scopes)
        payload.String(scope);
    // The filter is set once the module has read it: the catalogue's answer
    // comes after.
    if (!connection.Send({kModule, 20, payload.Data()}) || !connection.Send({kModule, 21, {}}) ||
        !Expect(connection, 60, args.waitMs)) {
        std::fprintf(stderr, "dbgclient: the filter was not acknowledged\n");
        return 1;
    }
    return 0;
}

int Cost(const Args& args)
{
    if (args.operands.size() > 1 || (args.operands.size() == 1 && std::strcmp(args.operands[0], "per-scope") != 0))
        return TesselUsage();
    Connection connection;
    if (!Open(args, connection))
        return 1;
    const int32_t perScope = args.operands.empty() ? 0 : 1;
    TesselCaptureResults results;
    std::optional<Message> message;
    if (!connection.Send({kModule, 22, PayloadWriter().Int32(perScope).Data()}) ||
        !(message = Expect(connection, 61, args.waitMs)) || !DecodeTesselCaptureResults(message->payload, results)) {
        std::fprintf(stderr, "dbgclient: no capture results\n");
        return 1;
    }
    // Consecutive records of one variant share their label and switches.
    for (size_t at = 0; at < results.records.size();) {
        const TesselCaptureRecord& head = results.records[at];
        size_t end = at;
        int64_t total = 0;
        while (end < results.records.size() && results.records[end].label == head.label &&
               results.records[end].drawOff == head.drawOff && results.records[end].rasterOff == head.rasterOff &&
               results.records[end].textureFetchOff == head.textureFetchOff) {
            total += results.records[end].duration;
            ++end;
        }
        std::printf("%s\t%d\t%d\t%d\t%d\t%lld\n", head.label.c_str(), head.drawOff ? 1 : 0, head.rasterOff ? 1 : 0,
                    head.textureFetchOff ? 1 : 0, head.nameFilter ? 1 : 0,
                    static_cast<long long>(total / int64_t(end - at)));
        at = end;
    }
    return 0;
}

// ---- Substitutions, test shaders and analyzer filters ----

// Sends a request that has no answer and waits until the program has read
// it: COMMON answers its hello only after the messages sent before.
int SendAndSettle(const Args& args, int32_t type, const std::vector<uint8_t>& payload)
{
    Connection connection;
    if (!Open(args, connection))
        return 1;
    if (!connection.Send({kModule, type, payload}) || !connection.Send({"COMMON", 1, {}}) ||
        !connection.Receive("COMMON", args.waitMs)) {
        std::fprintf(stderr, "dbgclient: the program did not answer\n");
        return 1;
    }
    return 0;
}

bool ReadWholeFile(const char* path, std::string& text)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "dbgclient: cannot read %s\n", path);
        return false;
    }
    char buffer[4096];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, read);
    std::fclose(file);
    return true;
}

// A whole number, or false.
bool ParseInt(const char* text, int32_t& value)
{
    char* end = nullptr;
    const long long parsed = std::strtoll(text, &end, 0);
    if (end == text || *end != '\0' || parsed < -2147483648LL || parsed > 4294967295LL)
        return false;
    value = int32_t(uint32_t(parsed));
    return true;
}

int Filter(const Args& args)
{
    if (args.operands.empty())
        return TesselUsage();
    const bool materials = std::strcmp(args.operands[0], "materials") == 0;
    if (!materials && std::strcmp(args.operands[0], "draws") != 0)
        return TesselUsage();
    PayloadWriter payload;
    payload.Int32(int32_t(args.operands.size() - 1));
    for (size_t i = 1; i < args.operands.size(); ++i) {
        if (!materials) {
            int32_t uid = 0;
            if (!ParseInt(args.operands[i], uid))
                return TesselUsage();
            payload.Int32(uid);
            continue;
        }
        int32_t renderer = 0;
        int32_t technique = 0;
        int32_t pass = 0;
        char extra = 0;
        if (std::sscanf(args.operands[i], "%d,%d,%d%c", &renderer, &technique, &pass, &extra) != 3)
            return TesselUsage();
        payload.Int32(renderer).Int32(technique).Int32(pass);
    }
    return SendAndSettle(args, materials ? 35 : 34, payload.Data());
}

int Substitute(const Args& args)
{
    int32_t texture = 0;
    int32_t mode = 0;
    if (args.operands.size() != 2 || !ParseInt(args.operands[0], texture) || !ParseInt(args.operands[1], mode))
        return TesselUsage();
    return SendAndSettle(args, 18, PayloadWriter().Int32(texture).Int32(mode).Data());
}

int ShaderTest(const Args& args)
{
    std::string source;
    if (args.operands.size() != 2)
        return TesselUsage();
    if (!ReadWholeFile(args.operands[1], source))
        return 1;
    Connection connection;
    if (!Open(args, connection))
        return 1;
    constexpr int32_t kRequest = 1;
    std::optional<Message> message;
    if (!connection.Send(
            {kModule, 28, PayloadWriter().Int32(kRequest).String(args.operands[0]).String(source).Data()}) ||
        !(message = Expect(connection, 64, args.waitMs))) {
        std::fprintf(stderr, "dbgclient: no compiler log (unknown target, or no programmable shaders)\n");
        return 1;
    }
    PayloadReader reader(message->payload);
    int32_t request = 0;
    std::string log;
    if (!reader.Int32(request) || !reader.String(log) || request != kRequest) {
        std::fprintf(stderr, "dbgclient: bad compiler log message\n");
        return 1;
    }
    std::printf("%s%s", log.c_str(), !log.empty() && log.back() != '\n' ? "\n" : "");
    return log.empty() ? 0 : 1;
}

// UTF-8 of a UTF-16LE text that starts with its byte order mark (as the
// engine's XML writer makes them); other texts as they are. The message
// carries a zero-terminated string, which UTF-16 cannot be.
std::string Utf8OfXml(const std::string& text)
{
    if (text.size() < 2 || uint8_t(text[0]) != 0xFF || uint8_t(text[1]) != 0xFE)
        return text;
    std::string out;
    for (size_t i = 2; i + 1 < text.size(); i += 2) {
        uint32_t unit = uint8_t(text[i]) | uint32_t(uint8_t(text[i + 1])) << 8;
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < text.size()) {
            const uint32_t low = uint8_t(text[i + 2]) | uint32_t(uint8_t(text[i + 3])) << 8;
            if (low >= 0xDC00 && low < 0xE000) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (unit == 0)
            break;
        if (unit < 0x80) {
            out += char(unit);
        } else if (unit < 0x800) {
            out += char(0xC0 | (unit >> 6));
            out += char(0x80 | (unit & 0x3F));
        } else if (unit < 0x10000) {
            out += char(0xE0 | (unit >> 12));
            out += char(0x80 | ((unit >> 6) & 0x3F));
            out += char(0x80 | (unit & 0x3F));
        } else {
            out += char(0xF0 | (unit >> 18));
            out += char(0x80 | ((unit >> 12) & 0x3F));
            out += char(0x80 | ((unit >> 6) & 0x3F));
            out += char(0x80 | (unit & 0x3F));
        }
    }
    return out;
}

int ProgramReplace(const Args& args)
{
    std::string xml;
    if (args.operands.size() != 2)
        return TesselUsage();
    if (!ReadWholeFile(args.operands[1], xml))
        return 1;
    xml = Utf8OfXml(xml);
    return SendAndSettle(args, 26, PayloadWriter().String(args.operands[0]).String(xml).Data());
}

}  // namespace

int TesselCommand(int argc, char** argv)
{
    Args args;
    if (argc < 3 || !Parse(argc, argv, args))
        return TesselUsage();
    if (std::strcmp(argv[2], "textures") == 0)
        return Textures(args);
    if (std::strcmp(argv[2], "scene") == 0)
        return Scene(args);
    if (std::strcmp(argv[2], "break") == 0)
        return Break(args);
    if (std::strcmp(argv[2], "animators") == 0)
        return Animators(args);
    if (std::strcmp(argv[2], "capture") == 0)
        return Capture(args);
    if (std::strcmp(argv[2], "capture-filter") == 0)
        return CaptureFilter(args);
    if (std::strcmp(argv[2], "cost") == 0)
        return Cost(args);
    if (std::strcmp(argv[2], "filter") == 0)
        return Filter(args);
    if (std::strcmp(argv[2], "substitute") == 0)
        return Substitute(args);
    if (std::strcmp(argv[2], "shader-test") == 0)
        return ShaderTest(args);
    if (std::strcmp(argv[2], "program-replace") == 0)
        return ProgramReplace(args);
    return TesselUsage();
}

}  // namespace dbgclient
