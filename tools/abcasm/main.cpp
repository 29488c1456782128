// abcasm: writes an ActionScript 3 bytecode block from the assembler's text,
// in the standard layout (DoABC) or with --optimized in the layout of tag
// 300; --convert turns an existing standard block into the optimized one.
//
//   abcasm [--optimized] [--skew-lengths N] input.abcs output.abc
//   abcasm --convert [--skew-lengths N] input.abc output.abc
//
// --skew-lengths adds N to every length of the optimized layout, for the
// readers' tests of wrong lengths. The output is the same bytes on every run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AbcAssembler.h"
#include "AbcDecoder.h"
#include "AbcEncoder.h"

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: abcasm [--optimized] [--skew-lengths N] input.abcs output.abc\n"
                 "       abcasm --convert [--skew-lengths N] input.abc output.abc\n");
    return 2;
}

bool readFile(const char* path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    abcasm::AbcEncoder::Options options;
    bool convert = false;
    std::vector<const char*> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--optimized") == 0) {
            options.optimized = true;
        } else if (std::strcmp(argv[i], "--convert") == 0) {
            convert = true;
            options.optimized = true;
        } else if (std::strcmp(argv[i], "--skew-lengths") == 0 && i + 1 < argc) {
            options.lengthSkew = std::atoi(argv[++i]);
        } else if (argv[i][0] == '-') {
            return usage();
        } else {
            paths.push_back(argv[i]);
        }
    }
    if (paths.size() != 2) {
        return usage();
    }
    std::string input;
    if (!readFile(paths[0], input)) {
        std::fprintf(stderr, "abcasm: cannot read %s\n", paths[0]);
        return 1;
    }
    abcasm::AbcFile file;
    std::string error;
    const bool ok = convert ? abcasm::AbcDecoder::decode(std::vector<uint8_t>(input.begin(), input.end()), file, error)
                            : abcasm::AbcAssembler::assemble(input, file, error);
    if (!ok) {
        std::fprintf(stderr, "abcasm: %s: %s\n", paths[0], error.c_str());
        return 1;
    }
    const std::vector<uint8_t> bytes = abcasm::AbcEncoder::encode(file, options);
    std::ofstream out(paths[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "abcasm: cannot write %s\n", paths[1]);
        return 1;
    }
    return 0;
}
