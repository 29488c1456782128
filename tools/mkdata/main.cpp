// mkdata: writes the game's data files (packed lists, saves, option files,
// expansion archives and string tables) and the sample data directory, and decodes lists and
// saves back to JSON. The same input gives the same bytes on every run.
#include <cstdio>
#include <string>
#include <vector>

#include "Mkdata.h"

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: mkdata list <list> in.csv out.data [--record-size N] [--force] [--count N] [--truncate N]\n"
                 "       mkdata save profile|quests|map|layout in.json out [--version N] [--expansion-version N]\n"
                 "                   [--old-layout] [--cut-at SECTION] [--templates CSV] [--catalogue JSON]\n"
                 "       mkdata dump FILE [--as list|profile|quests|map]\n"
                 "       mkdata options in.json DIR\n"
                 "       mkdata archives in.json DIR\n"
                 "       mkdata strings SOURCE OUTDIR\n"
                 "       mkdata minimal DIR [--data INPUTS]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        return Usage();
    }
    const std::string command = argv[1];
    const std::vector<std::string> arguments(argv + 2, argv + argc);
    try {
        if (command == "list") {
            return mkdata::RunList(arguments);
        }
        if (command == "save") {
            return mkdata::RunSave(arguments);
        }
        if (command == "dump") {
            return mkdata::RunDump(arguments);
        }
        if (command == "options") {
            return mkdata::RunOptions(arguments);
        }
        if (command == "archives") {
            return mkdata::RunArchives(arguments);
        }
        if (command == "strings") {
            return mkdata::RunStrings(arguments);
        }
        if (command == "minimal") {
            return mkdata::RunMinimal(arguments);
        }
    } catch (const mkdata::Failure& failure) {
        std::fprintf(stderr, "mkdata: %s\n", failure.what());
        return 1;
    }
    return Usage();
}
