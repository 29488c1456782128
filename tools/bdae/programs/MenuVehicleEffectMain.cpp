// bdae-menu-vehicle-effect OUT.bdae [SHADER_FOLDER]: writes the menus'
// vehicle effect. Without a folder the shader files ("MenuVehicle.vsh",
// "MenuVehicle.fsh", kept in this tool's effects/) are expected next to
// where the file is used.
#include <cstdio>
#include <fstream>
#include <vector>

#include "bdae/MenuVehicleEffect.h"
#include "bdae/Writer.h"

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: bdae-menu-vehicle-effect OUT.bdae [SHADER_FOLDER]\n");
        return 2;
    }
    const std::vector<uint8_t> bytes =
        bdae::writePackage(bdae::buildResource(bdae::menuVehicleEffect(argc == 3 ? argv[2] : "")));
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "bdae-menu-vehicle-effect: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
