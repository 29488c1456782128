// swfrun: runs the scripts of a movie without a window.
//
//   swfrun [--frames N] [--optimized] [--instructions N] [--dump-display-list] [--input STEPS] INPUT
//
// INPUT is a SWF file (FWS or CWS), a raw bytecode block or a DoABC body;
// --optimized says a block or body has the layout of tag 300;
// --instructions ends the bytecode after N instructions in all;
// --dump-display-list prints a movie's display list after every frame;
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
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "InputScript.h"
#include "ScriptRunner.h"
#include "swfcore/core/HostInterface.h"
#include "swfcore/core/Library.h"
#include "swfcore/script/Player.h"
#include "zkf/io/MemoryStream.h"

namespace {

// Messages to standard output, errors to standard error. Files (the movie
// and what it imports) are read whole into memory streams.
class ConsoleHost : public swfcore::HostInterface {
public:
    int print(int level, const char* text) override
    {
        std::FILE* out = level == 0 ? stdout : stderr;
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
};

int usage()
{
    std::fprintf(
        stderr,
        "usage: swfrun [--frames N] [--optimized] [--instructions N] [--dump-display-list] [--input STEPS] INPUT\n");
    return 2;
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
    if (input == nullptr) {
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
    swfcore::init_library(&host);
    int status = 0;
    {
        swfcore::Player player;
        player.setInstructionBudget(instructions);
        swfrun::ScriptRunner runner(player);
        runner.setDumpDisplayList(dumpDisplayList);
        std::string error;
        if (runner.load(input, bytes, optimized, error)) {
            status = runner.run(frames) ? 0 : 1;
        } else {
            std::fprintf(stderr, "swfrun: %s: %s\n", input, error.c_str());
            status = 1;
        }
    }
    swfcore::shutdown_library();
    return status;
}
