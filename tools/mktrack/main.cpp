// mktrack: writes race track files (src/Core/TrackFileFormat.h) from a
// template catalogue and a layout, and lists them back. The same input gives
// the same bytes on every run. README.md describes the inputs.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "Mktrack.h"

namespace {

using mktrack::Failure;

// Want appends this text to its failure message, while Run and main print it alone on stderr and
// return 2.
const char* const kUsage =
    "usage: mktrack build [--catalogue C] --layout FILE -o OUT\n"
    "       mktrack turtle [--catalogue C] [--closed] LETTERS -o OUT\n"
    "       mktrack random [--catalogue C] --seed N -o OUT\n"
    "       mktrack fixtures [--catalogue C] DIR\n"
    "       mktrack sample [--catalogue C] [--layout FILE] DIR\n"
    "       mktrack road TRACK OUT\n"
    "       mktrack dump FILE\n";

// The options of a command and the words that are not options.
struct Arguments {
    // Stands unless --catalogue replaces the whole path, so a command may leave the option out and
    // still have a catalogue.
    std::string catalogue = std::string(MKTRACK_DATA) + "/catalogue.json";
    std::string layout;
    std::string output;
    // Kept as text so that Run can tell a missing seed from 0 and can refuse words that are only
    // partly a number.
    std::string seed;
    bool closed = false;
    std::vector<std::string> positional;
};

// Walks the words from left to right without knowing the command; which of them must be present is
// left to Run. An option given twice keeps its last value, and the other words keep their order.
Arguments Parse(const std::vector<std::string>& words)
{
    Arguments parsed;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Points straight at the field to fill, or is null when the word takes no value, so one
        // branch below serves all four options.
        std::string* value = word == "--catalogue" ? &parsed.catalogue
                             : word == "--layout"  ? &parsed.layout
                             : word == "-o"        ? &parsed.output
                             : word == "--seed"    ? &parsed.seed
                                                   : nullptr;
        if (value != nullptr) {
            // The next word is taken whatever it looks like: "--seed -1" stores "-1", which Run
            // then refuses. Only the end of the words counts as a missing value.
            if (i + 1 >= words.size()) {
                throw Failure(word + " wants a value");
            }
            *value = words[++i];
        } else if (word == "--closed") {
            parsed.closed = true;
        } else if (word.size() > 1 && word[0] == '-') {
            // A lone "-" and an empty word do not get here but count as positional, so an empty
            // LETTERS reaches WalkTurtle, which has its own message for it.
            throw Failure("unknown option " + word);
        } else {
            parsed.positional.push_back(word);
        }
    }
    return parsed;
}

// Throws instead of returning a code, so a known command with missing words ends in main with exit
// code 1, although the usage text is shown as well.
void Want(bool present, const std::string& what)
{
    if (!present) {
        throw Failure(std::string("missing ") + what + "\n" + kUsage);
    }
}

void WriteTrack(const mktrack::Layout& layout, const std::string& path)
{
    // The track is encoded in full before WriteWholeFile is called, so a layout that is refused
    // leaves no output file behind.
    mktrack::WriteWholeFile(path, mktrack::EncodeTrack(mktrack::MakeTrack(layout)));
}

mktrack::Layout ReadLayout(const mktrack::Catalogue& catalogue, const std::string& path)
{
    const mktrack::Bytes text = mktrack::ReadWholeFile(path);
    // The path goes along only for messages, which name the file and line, as in "in.layout:1".
    return mktrack::ParseLayoutLines(catalogue, std::string(text.begin(), text.end()), path);
}

void MakeFolder(const std::string& path)
{
    std::error_code error;
    // Makes missing parents too, and a folder that already exists is no error. The overload with
    // an error code is used so that a failure becomes a Failure naming the path.
    std::filesystem::create_directories(path, error);
    if (error) {
        throw Failure("cannot make the folder " + path + ": " + error.message());
    }
}

// Returns the exit code of the process. Each command checks its words with Want before it reads or
// writes a file, and reports failures by throwing.
int Run(const std::string& command, const Arguments& arguments)
{
    if (command == "build") {
        // Stray words are refused too, with the same message, since build takes nothing but
        // options.
        Want(!arguments.layout.empty() && !arguments.output.empty() && arguments.positional.empty(),
             "--layout FILE and -o OUT");
        WriteTrack(ReadLayout(mktrack::ReadCatalogue(arguments.catalogue), arguments.layout), arguments.output);
        return 0;
    }
    if (command == "turtle") {
        Want(arguments.positional.size() == 1 && !arguments.output.empty(), "LETTERS and -o OUT");
        const mktrack::Catalogue catalogue = mktrack::ReadCatalogue(arguments.catalogue);
        WriteTrack(mktrack::WalkTurtle(catalogue, arguments.positional[0], arguments.closed), arguments.output);
        return 0;
    }
    if (command == "random") {
        Want(!arguments.seed.empty() && !arguments.output.empty() && arguments.positional.empty(),
             "--seed N and -o OUT");
        // strtoull sets errno on overflow but never clears it, so an older value would look like a
        // failure here.
        errno = 0;
        char* end = nullptr;
        const unsigned long long seed = std::strtoull(arguments.seed.c_str(), &end, 10);
        // "12x" leaves end at the x, and a number too large sets errno. The minus needs its own
        // test because strtoull accepts "-1" and wraps it to the largest value. Want has already
        // ruled out an empty seed.
        if (*end != '\0' || errno != 0 || arguments.seed[0] == '-') {
            throw Failure("--seed: \"" + arguments.seed + "\" is not a whole number from 0");
        }
        const mktrack::Catalogue catalogue = mktrack::ReadCatalogue(arguments.catalogue);
        const std::string letters = mktrack::RandomLoopLetters(seed);
        WriteTrack(mktrack::WalkTurtle(catalogue, letters, true), arguments.output);
        // Printed only once the track is written. Given to "turtle --closed" with the same
        // catalogue, these letters make the same track again.
        std::printf("%s\n", letters.c_str());
        return 0;
    }
    if (command == "fixtures") {
        Want(arguments.positional.size() == 1, "DIR");
        // All fixtures are made in memory before the folder is, so a bad catalogue leaves nothing
        // on disk.
        const std::vector<mktrack::Fixture> fixtures =
            mktrack::MakeFixtures(mktrack::ReadCatalogue(arguments.catalogue));
        MakeFolder(arguments.positional[0]);
        for (const mktrack::Fixture& fixture : fixtures) {
            mktrack::WriteWholeFile(arguments.positional[0] + "/" + fixture.fileName, fixture.bytes);
        }
        return 0;
    }
    if (command == "sample") {
        Want(arguments.positional.size() == 1, "DIR");
        const mktrack::Catalogue catalogue = mktrack::ReadCatalogue(arguments.catalogue);
        const std::string layout =
            arguments.layout.empty() ? std::string(MKTRACK_DATA) + "/sample.layout" : arguments.layout;
        const mktrack::Bytes track = mktrack::EncodeTrack(mktrack::MakeTrack(ReadLayout(catalogue, layout)));
        const std::string& folder = arguments.positional[0];
        MakeFolder(folder);
        // The text as it was read, not a fresh rendering of the parsed catalogue; LayoutTest
        // compares the two files byte for byte.
        mktrack::WriteWholeFile(folder + "/catalogue.json",
                                mktrack::Bytes(catalogue.text.begin(), catalogue.text.end()));
        mktrack::WriteWholeFile(folder + "/sample.trk", track);
        // The road is made from the decoded bytes, not from the layout, so it equals what "road"
        // makes of sample.trk.
        mktrack::WriteWholeFile(folder + "/sample_road.bdae", mktrack::EncodeRoad(mktrack::DecodeTrack(track)));
        return 0;
    }
    if (command == "road") {
        Want(arguments.positional.size() == 2, "TRACK and OUT");
        const std::string& path = arguments.positional[0];
        mktrack::TrackRecord track;
        // Covers reading and decoding, because DecodeTrack sees only bytes and cannot name the
        // file. EncodeRoad stays outside, so its failures carry no path.
        try {
            track = mktrack::DecodeTrack(mktrack::ReadWholeFile(path));
        } catch (const Failure& failure) {
            throw Failure(path + ": " + failure.what());
        }
        mktrack::WriteWholeFile(arguments.positional[1], mktrack::EncodeRoad(track));
        return 0;
    }
    if (command == "dump") {
        Want(arguments.positional.size() == 1, "FILE");
        const std::string& path = arguments.positional[0];
        try {
            // The whole listing exists before any of it is printed, so a broken file puts no
            // partial listing on stdout.
            std::fputs(mktrack::DumpTrack(mktrack::DecodeTrack(mktrack::ReadWholeFile(path))).c_str(), stdout);
        } catch (const Failure& failure) {
            throw Failure(path + ": " + failure.what());
        }
        return 0;
    }
    // Reached only by an unknown command whose words parsed: an unknown option beside it has
    // already thrown in Parse and gives 1, not 2.
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    // Also guards the range below: with argc 2, argv + 2 equals argv + argc and the list is empty,
    // but with less it would run backwards.
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        return Run(argv[1], Parse(std::vector<std::string>(argv + 2, argv + argc)));
    } catch (const Failure& failure) {
        std::fprintf(stderr, "mktrack: %s\n", failure.what());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "mktrack: %s\n", error.what());
        return 1;
    }
}
