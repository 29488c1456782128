// bdae-build: writes a ".bdae" package (or, with --bare, the bare resource)
// from a JSON scene description.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bdae/Scene.h"
#include "bdae/SceneJson.h"
#include "bdae/Writer.h"

// Builds the whole file in memory before the output path is opened, so a scene that fails to parse
// or build leaves an existing output file untouched. Options are taken from the front of the
// argument list in either order, and what remains must be exactly the input and output paths. The
// exit status is 2 for wrong usage and 1 when reading, building or writing fails.
int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    bool bare = false;
    bool streamAnimations = false;
    while (!arguments.empty() && (arguments[0] == "--bare" || arguments[0] == "-stream_animations")) {
        (arguments[0] == "--bare" ? bare : streamAnimations) = true;
        arguments.erase(arguments.begin());
    }
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: bdae-build [--bare] [-stream_animations] scene.json out.bdae\n");
        return 2;
    }
    std::ifstream input(arguments[0], std::ios::binary);
    if (!input) {
        std::fprintf(stderr, "bdae-build: cannot read %s\n", arguments[0].c_str());
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> bytes;
    try {
        bdae::Scene scene = bdae::sceneFromText(text);
        // Streamed animations keep their key blocks packed in the package.
        scene.animation.streamed = scene.animation.streamed || streamAnimations;
        const std::vector<uint8_t> resource = bdae::buildResource(scene);
        bytes = bare ? resource : bdae::writePackage(resource);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bdae-build: %s: %s\n", arguments[0].c_str(), failure.what());
        return 1;
    }
    std::ofstream output(arguments[1], std::ios::binary | std::ios::trunc);
    output.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so the test below also catches a failure that shows only
    // at the last write, such as a full disk.
    output.close();
    if (!output) {
        std::fprintf(stderr, "bdae-build: cannot write %s\n", arguments[1].c_str());
        return 1;
    }
    return 0;
}
