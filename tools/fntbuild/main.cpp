/*
 * Command-line front end: checks the arguments, rasterises the font, encodes it in memory and only
 * then opens the output, so a font that fails to load leaves an existing file untouched. Bad
 * arguments exit with 2, font or write failures with 1.
 */
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "FntWriter.h"

// fnt-build <font file> <pixel size> <first code> <count> <out.fnt> [spacing] [rrggbbaa]
int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr,
                     "usage: fnt-build <font file> <pixel size> <first code> <count> <out.fnt> [spacing] "
                     "[rrggbbaa]\n");
        return 2;
    }
    const int size = std::atoi(argv[2]);
    // Base 0 takes decimal, hexadecimal or octal: 65, 0x41 and 0101 are the same code.
    const long first = std::strtol(argv[3], nullptr, 0);
    const long count = std::strtol(argv[4], nullptr, 0);
    if (size < 1 || size > 1000 || first < 0 || first > 0xFFFF || count < 1 || first + count > 0x10000) {
        std::fprintf(stderr, "fnt-build: size, first code or count out of range\n");
        return 2;
    }
    const int spacing = argc > 6 ? std::atoi(argv[6]) : 0;
    fntbuild::FntPixel color = {255, 255, 255, 255};
    if (argc > 7) {
        // All eight digits count: ff8000ff is 255, 128, 0, 255, while ff8000 reads as 00ff8000,
        // with alpha 0.
        const unsigned long rgba = std::strtoul(argv[7], nullptr, 16);
        color = {uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba)};
    }
    std::string error;
    const fntbuild::FntFont font =
        fntbuild::rasterise_fnt(argv[1], size, uint32_t(first), uint32_t(count), color, spacing, error);
    if (!error.empty()) {
        std::fprintf(stderr, "fnt-build: %s\n", error.c_str());
        return 1;
    }
    const std::vector<uint8_t> bytes = fntbuild::encode_fnt(font);
    std::ofstream out(argv[5], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open shows up here too, since it leaves the stream in a failed state.
    if (!out) {
        std::fprintf(stderr, "fnt-build: cannot write %s\n", argv[5]);
        return 1;
    }
    return 0;
}
