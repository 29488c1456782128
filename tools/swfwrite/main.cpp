// swfwrite: writes an ActionScript 3 movie from bytecode blocks.
//
//   swfwrite [--compress] [--version N] [--size W H] [--rate R] output.swf ITEM...
//
// ITEMs, written in the order given:
//   --abc FILE NAME        a DoABC tag (82) with the block in FILE
//   --abc-opt FILE NAME    a tag 300 with the block (optimized layout) in FILE
//   --symbol ID CLASS      a SymbolClass entry (consecutive ones share a tag)
//   --frame                a ShowFrame
//   --action FILE          a DoAction tag (12) with the body in FILE (as2asm)
//   --init-action FILE     a DoInitAction tag (59) with the body in FILE
//   --as2                  leaves the ActionScript 3 bit of FileAttributes clear
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "SwfWriter.h"

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: swfwrite [--compress] [--version N] [--size W H] [--rate R] output.swf\n"
                 "                [--abc FILE NAME | --abc-opt FILE NAME | --symbol ID CLASS | --frame |\n"
                 "                 --action FILE | --init-action FILE | --as2]...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    swfwrite::SwfWriter writer;
    bool compressed = false;
    const char* output = nullptr;
    std::vector<std::pair<uint16_t, std::string>> symbols;
    auto flushSymbols = [&] {
        if (!symbols.empty()) {
            writer.addSymbols(symbols);
            symbols.clear();
        }
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const int left = argc - i - 1;
        if (a != "--symbol") {
            flushSymbols();
        }
        if (a == "--compress") {
            compressed = true;
        } else if (a == "--version" && left >= 1) {
            writer.version = uint8_t(std::atoi(argv[++i]));
        } else if (a == "--size" && left >= 2) {
            writer.width = std::atoi(argv[++i]);
            writer.height = std::atoi(argv[++i]);
        } else if (a == "--rate" && left >= 1) {
            writer.frameRate = std::atof(argv[++i]);
        } else if ((a == "--abc" || a == "--abc-opt") && left >= 2) {
            std::ifstream in(argv[++i], std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "swfwrite: cannot read %s\n", argv[i]);
                return 1;
            }
            const std::vector<uint8_t> block((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            writer.addAbc(block, argv[++i], a == "--abc-opt");
        } else if (a == "--symbol" && left >= 2) {
            const uint16_t id = uint16_t(std::atoi(argv[++i]));
            symbols.emplace_back(id, argv[++i]);
        } else if ((a == "--action" || a == "--init-action") && left >= 1) {
            std::ifstream in(argv[++i], std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "swfwrite: cannot read %s\n", argv[i]);
                return 1;
            }
            const std::vector<uint8_t> body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (a == "--action") {
                writer.addDoAction(body);
            } else {
                writer.addDoInitAction(body);
            }
        } else if (a == "--as2") {
            writer.as3 = false;
        } else if (a == "--frame") {
            writer.showFrame();
        } else if (a[0] != '-' && output == nullptr) {
            output = argv[i];
        } else {
            return usage();
        }
    }
    flushSymbols();
    if (output == nullptr) {
        return usage();
    }
    const std::vector<uint8_t> bytes = writer.finish(compressed);
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (bytes.empty() || !out) {
        std::fprintf(stderr, "swfwrite: cannot write %s\n", output);
        return 1;
    }
    return 0;
}
