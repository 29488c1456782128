// swfrun: runs the scripts of a movie without a window.
//
//   swfrun [--frames N] [--optimized] [--instructions N] [--dump-display-list]
//          [--render OUT.png [--frame N] [--size WxH]] [--input STEPS]
//          [--font NAME=PATH]... INPUT
//
// --font maps a device font name (any style) to a font file for text fields;
// INPUT is a SWF file (FWS or CWS), a raw bytecode block or a DoABC body;
// --optimized says a block or body has the layout of tag 300;
// --instructions ends the bytecode after N instructions in all;
// --dump-display-list prints a movie's display list after every frame;
// --render draws frame N (from 1, default 1) of a movie in a window of
// W x H pixels (default the stage size) and writes it as a PNG;
// --input "press@40,40 move@200,200 release" runs a movie through a host
// object and feeds the steps to its cursors ("#n" after a step picks cursor
// n), one frame each, printing every input event raised. What the
// scripts trace goes to standard output, the player's errors to standard
// error. Exit status: 0 when the input ran, 1 when it was refused, 2 for a
// bad command line.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FrameRenderer.h"
#include "InputScript.h"
#include "ScriptRunner.h"
#include "swfcore/core/HostInterface.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/Log.h"
#include "swfcore/script/Player.h"
#include "zkf/io/MemoryStream.h"

namespace {

// What scripts trace to standard output, the player's messages and errors
// to standard error. Files (the movie
// and what it imports) are read whole into memory streams.
class ConsoleHost : public swfcore::HostInterface {
public:
    int print(int level, const char* text) override
    {
        std::FILE* out = level == swfcore::kLogTrace ? stdout : stderr;
        std::fputs(text, out);
        std::fflush(out);
        return int(std::strlen(text));
    }
    zkf::Stream* openFile(const char* path, const char*) override
    {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            return nullptr;
        }
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        auto* buffer = new uint8_t[bytes.size() + 1];
        std::copy(bytes.begin(), bytes.end(), buffer);
        return new zkf::MemoryStream(buffer, uint32_t(bytes.size()), true);
    }
    // Device fonts by name (any style), from --font NAME=PATH.
    bool findFontFile(const swfcore::FontDescription& font, swfcore::FontFileInfo& out) override
    {
        const auto found = fonts.find(font.name);
        if (found == fonts.end()) {
            return false;
        }
        out.path = found->second.c_str();
        return true;
    }

    std::map<std::string, std::string> fonts;
};

int usage()
{
    std::fprintf(stderr,
                 "usage: swfrun [--frames N] [--optimized] [--instructions N] [--dump-display-list]\n"
                 "              [--render OUT.png [--frame N] [--size WxH]] [--input STEPS]\n"
                 "              [--font NAME=PATH]... INPUT\n");
    return 2;
}

// The largest window side --render opens.
constexpr long kMaxRenderSide = 4096;

// "WxH", both sides 1 to kMaxRenderSide.
bool parse_size(const char* text, int32_t& width, int32_t& height)
{
    char* end = nullptr;
    const long w = std::strtol(text, &end, 10);
    if (end == text || *end != 'x') {
        return false;
    }
    const char* rest = end + 1;
    const long h = std::strtol(rest, &end, 10);
    if (end == rest || *end != 0 || w < 1 || h < 1 || w > kMaxRenderSide || h > kMaxRenderSide) {
        return false;
    }
    width = int32_t(w);
    height = int32_t(h);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    int32_t frames = 1;
    int64_t instructions = -1;
    bool optimized = false;
    bool dumpDisplayList = false;
    const char* inputScript = nullptr;
    const char* input = nullptr;
    const char* renderPath = nullptr;
    int32_t renderFrame = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::map<std::string, std::string> fonts;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (*end != 0 || n < 0 || n > 1000000) {
                return usage();
            }
            frames = int32_t(n);
        } else if (std::strcmp(argv[i], "--instructions") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long long n = std::strtoll(argv[++i], &end, 10);
            if (*end != 0 || n < 0) {
                return usage();
            }
            instructions = int64_t(n);
        } else if (std::strcmp(argv[i], "--render") == 0 && i + 1 < argc) {
            renderPath = argv[++i];
        } else if (std::strcmp(argv[i], "--frame") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (*end != 0 || n < 1 || n > 1000000) {
                return usage();
            }
            renderFrame = int32_t(n);
        } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            if (!parse_size(argv[++i], width, height)) {
                return usage();
            }
        } else if (std::strcmp(argv[i], "--font") == 0 && i + 1 < argc) {
            const char* mapping = argv[++i];
            const char* equals = std::strchr(mapping, '=');
            if (equals == nullptr || equals == mapping || equals[1] == 0) {
                return usage();
            }
            fonts[std::string(mapping, size_t(equals - mapping))] = equals + 1;
        } else if (std::strcmp(argv[i], "--optimized") == 0) {
            optimized = true;
        } else if (std::strcmp(argv[i], "--dump-display-list") == 0) {
            dumpDisplayList = true;
        } else if (std::strcmp(argv[i], "--input") == 0 && i + 1 < argc) {
            inputScript = argv[++i];
        } else if (argv[i][0] == '-' || input != nullptr) {
            return usage();
        } else {
            input = argv[i];
        }
    }
    if (input == nullptr || (renderPath == nullptr && (renderFrame != 0 || width != 0)) ||
        (renderPath != nullptr && inputScript != nullptr)) {
        return usage();
    }
    if (inputScript != nullptr) {
        std::vector<swfrun::InputStep> steps;
        std::string error;
        if (!swfrun::parse_input_script(inputScript, steps, error)) {
            std::fprintf(stderr, "swfrun: --input: %s\n", error.c_str());
            return usage();
        }
        ConsoleHost host;
        host.fonts = fonts;
        swfcore::init_library(&host);
        const bool ran = swfrun::run_input_script(input, steps, frames);
        if (!ran) {
            std::fprintf(stderr, "swfrun: %s: the movie was not loaded\n", input);
        }
        swfcore::shutdown_library();
        return ran ? 0 : 1;
    }
    std::ifstream file(input, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "swfrun: cannot open %s\n", input);
        return 1;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ConsoleHost host;
    host.fonts = fonts;
    std::unique_ptr<swfrun::FrameRenderer> renderer;
    std::string moviePath = input;
    std::string picturePath;
    if (renderPath != nullptr) {
        int32_t stageWidth = 0;
        int32_t stageHeight = 0;
        if (!swfrun::movie_stage_size(bytes, stageWidth, stageHeight)) {
            std::fprintf(stderr, "swfrun: %s: --render draws movies only\n", input);
            return 1;
        }
        if (width == 0) {
            if (stageWidth > kMaxRenderSide || stageHeight > kMaxRenderSide) {
                std::fprintf(stderr, "swfrun: %s: the stage is larger than %ld pixels; give --size\n", input,
                             kMaxRenderSide);
                return 1;
            }
            width = stageWidth;
            height = stageHeight;
        }
        renderFrame = renderFrame == 0 ? 1 : renderFrame;
        frames = std::max(frames, renderFrame);
        // The renderer works in a folder of its own.
        std::error_code ec;
        moviePath = std::filesystem::absolute(input, ec).string();
        picturePath = std::filesystem::absolute(renderPath, ec).string();
        renderer = std::make_unique<swfrun::FrameRenderer>();
        std::string error;
        if (!renderer->open(width, height, &host, error)) {
            std::fprintf(stderr, "swfrun: --render: %s\n", error.c_str());
            return 1;
        }
    } else {
        swfcore::init_library(&host);
    }
    int status = 0;
    {
        swfcore::Player player;
        player.setInstructionBudget(instructions);
        swfrun::ScriptRunner runner(player);
        runner.setDumpDisplayList(dumpDisplayList);
        if (renderer) {
            runner.setFrameHook([&](int32_t frame, swfcore::RootMovie& movie) {
                if (frame + 1 == renderFrame && !renderer->draw(movie, swfrun::movie_background(movie, frame + 1))) {
                    std::fprintf(stderr, "swfrun: --render: frame %d could not be drawn\n", int(renderFrame));
                }
            });
        }
        std::string error;
        if (runner.load(moviePath.c_str(), bytes, optimized, error)) {
            status = runner.run(frames) ? 0 : 1;
        } else {
            std::fprintf(stderr, "swfrun: %s: %s\n", input, error.c_str());
            status = 1;
        }
    }
    if (!renderer) {
        swfcore::shutdown_library();
        return status;
    }
    renderer->close();
    if (status == 0) {
        std::string error;
        if (!renderer->writePng(picturePath, error)) {
            std::fprintf(stderr, "swfrun: --render: %s\n", error.c_str());
            status = 1;
        }
    }
    return status;
}
