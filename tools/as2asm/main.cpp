// as2asm: writes ActionScript 2 action records from the assembler's text,
// as the body of a DoAction tag or, with --init, of a DoInitAction tag.
//
//   as2asm [--init SPRITE_ID] [--no-end] input.as2 output.bin
//
// --no-end leaves the buffer without its closing End action, for the
// player's tests of malformed tags. The output is the same on every run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "As2Assembler.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: as2asm [--init SPRITE_ID] [--no-end] input.as2 output.bin\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    as2asm::As2Assembler assembler;
    int spriteId = -1;
    std::vector<const char*> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--init") == 0 && i + 1 < argc) {
            spriteId = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--no-end") == 0) {
            assembler.appendEnd = false;
        } else if (argv[i][0] == '-') {
            return usage();
        } else {
            paths.push_back(argv[i]);
        }
    }
    if (paths.size() != 2 || spriteId > 0xFFFF) {
        return usage();
    }
    std::ifstream in(paths[0], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "as2asm: cannot read %s\n", paths[0]);
        return 1;
    }
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> actions;
    if (!assembler.assemble(source, actions)) {
        std::fprintf(stderr, "as2asm: %s: %s\n", paths[0], assembler.error().c_str());
        return 1;
    }
    const std::vector<uint8_t> body = spriteId >= 0
                                          ? as2asm::As2Assembler::doInitActionBody(uint16_t(spriteId), actions)
                                          : as2asm::As2Assembler::doActionBody(actions);
    std::ofstream out(paths[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(body.data()), std::streamsize(body.size()));
    if (!out) {
        std::fprintf(stderr, "as2asm: cannot write %s\n", paths[1]);
        return 1;
    }
    return 0;
}
