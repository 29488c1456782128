// bdae-default-effects OUT.bdae: writes the engine's built-in effects, whose
// shader files ("Unlit.vsh", "Unlit.fsh") are kept beside this tool's
// sources and go next to the file.
#include <cstdio>
#include <fstream>
#include <vector>

#include "bdae/DefaultEffects.h"
#include "bdae/Writer.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bdae-default-effects OUT.bdae\n");
        return 2;
    }
    const std::vector<uint8_t> bytes = bdae::writePackage(bdae::buildResource(bdae::defaultEffects()));
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "bdae-default-effects: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
