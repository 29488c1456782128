// swf-build: writes a movie from its description.
//
//   swf-build movie.json out.swf [--cws]
//
// The description format is in MovieDescription.h; --cws deflates the file.
// A movie with a debugId tag also gets its debug file beside it (".swd").
#include <json/json.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "MovieDescription.h"

int main(int argc, char** argv)
{
    const char* paths[2] = {nullptr, nullptr};
    int count = 0;
    bool compressed = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cws") == 0) {
            compressed = true;
        } else if (argv[i][0] != '-' && count < 2) {
            paths[count++] = argv[i];
        } else {
            count = 3;
        }
    }
    if (count != 2) {
        std::fprintf(stderr, "usage: swf-build movie.json out.swf [--cws]\n");
        return 2;
    }
    std::ifstream in(paths[0]);
    Json::Value description;
    Json::CharReaderBuilder builder;
    std::string error;
    if (!in || !Json::parseFromStream(builder, in, &description, &error)) {
        std::fprintf(stderr, "swf-build: cannot read %s: %s\n", paths[0], error.c_str());
        return 1;
    }
    swfwrite::SwfWriter writer;
    swfwrite::MovieDebugInfo debug;
    if (!swfwrite::build_movie(description, writer, error, debug)) {
        std::fprintf(stderr, "swf-build: %s: %s\n", paths[0], error.c_str());
        return 1;
    }
    const std::vector<uint8_t> bytes = writer.finish(compressed);
    std::ofstream out(paths[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (bytes.empty() || !out) {
        std::fprintf(stderr, "swf-build: cannot write %s\n", paths[1]);
        return 1;
    }
    // A movie with a debug id gets its debug file beside it: out.swf, out.swd.
    const std::vector<uint8_t> swd = swfwrite::debug_file(debug);
    if (!swd.empty()) {
        std::string swdPath = paths[1];
        swdPath.back() = 'd';
        std::ofstream swdOut(swdPath, std::ios::binary | std::ios::trunc);
        swdOut.write(reinterpret_cast<const char*>(swd.data()), std::streamsize(swd.size()));
        if (!swdOut) {
            std::fprintf(stderr, "swf-build: cannot write %s\n", swdPath.c_str());
            return 1;
        }
    }
    return 0;
}
