// bdae-dump: prints a ".bdae" file's header, relocation entries and root
// arrays, or with --tree its node tree as JSON.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bdae/Dump.h"

// Loads the file into memory and prints the text only once dumpFile has returned all of it, so a
// dump that throws puts nothing on standard output. Wrong usage exits with 2, an unreadable or
// undumpable file with 1.
int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    bool tree = false;
    // Recognised only in first place: after the file name it counts as a second path and leads to
    // the usage text.
    if (!arguments.empty() && arguments[0] == "--tree") {
        tree = true;
        arguments.erase(arguments.begin());
    }
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: bdae-dump [--tree] file.bdae\n");
        return 2;
    }
    std::ifstream input(arguments[0], std::ios::binary);
    if (!input) {
        std::fprintf(stderr, "bdae-dump: cannot read %s\n", arguments[0].c_str());
        return 1;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    try {
        std::fputs(bdae::dumpFile(bytes, tree).c_str(), stdout);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bdae-dump: %s: %s\n", arguments[0].c_str(), failure.what());
        return 1;
    }
    return 0;
}
