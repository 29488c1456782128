/*
 * Runs the two command-line programs as child processes in a temporary folder and judges them by
 * exit status, printed text and the files they leave. A JSON description goes through the build
 * program, and the dump program then reads the resulting movie back, so a mistake in either one
 * breaks the expected lines. Other cases feed in unusable input, a movie cut short and a movie
 * whose debug file is compared byte for byte.
 */
#include <gtest/gtest.h>

#include <string>

#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace {

// Shared by the round-trip and truncation tests. The expected dump lines depend on the order, ids
// and string lengths here, so an edit has to be carried over to them. The raw entry has an empty
// body but asks for the long header, which a short body would not get otherwise.
const char* const kDescription = R"({"version": 9, "as3": false, "tags": [
 {"type": "background", "color": [1, 2, 3]},
 {"type": "label", "name": "intro"},
 {"type": "sprite", "id": 5, "tags": [
   {"type": "label", "name": "spin"}, {"type": "action", "script": "stop"}, {"type": "frame"}]},
 {"type": "export", "entries": [[5, "Spinner"]]},
 {"type": "symbols", "entries": [[5, "game.Spinner"]]},
 {"type": "lossless", "id": 9, "alpha": true, "format": 5, "width": 1, "height": 1, "data": [128, 64, 32, 0]},
 {"type": "native", "id": 10, "width": 1, "height": 1, "rgba": [1, 2, 3, 4], "compressed": true},
 {"type": "scenes", "scenes": [[0, "Scene 1"]], "labels": [[1, "second"]]},
 {"type": "debugId", "bytes": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16]},
 {"type": "sound", "id": 11, "flags": 63, "samples": 1, "data": [0, 0]},
 {"type": "startSound", "id": 11},
 {"type": "streamHead", "v2": true, "flags": 34, "samples": 10},
 {"type": "streamBlock", "data": [1, 2]},
 {"type": "place", "depth": 1, "id": 5, "matrix": [1, 0, 0, 1, 20, 40], "name": "spinner"},
 {"type": "place", "version": 3, "depth": 2, "id": 5, "className": "game.Spinner", "blendMode": 3},
 {"type": "action", "script": "stop"},
 {"type": "frame"},
 {"type": "remove", "depth": 1},
 {"type": "remove", "depth": 2, "id": 5},
 {"type": "initAction", "sprite": 5, "script": "play"},
 {"type": "raw", "code": 24, "bytes": [], "long": true},
 {"type": "frame"}
]})";

// The dump prints the length field of the header, so equal output also means that the deflated
// file states the same uncompressed length as the plain one.
TEST(SwfPrograms, BuildThenDumpGivesTheSameTextForBothSignatures)
{
    zktest::TempFolder folder("swfbuild");
    folder.Write("movie.json", kDescription);
    const std::string build = SWF_BUILD_PROGRAM;
    const std::string dump = SWF_DUMP_PROGRAM;
    ASSERT_EQ(zktest::RunProgram({build, "movie.json", "plain.swf"}, folder.Path()), 0);
    ASSERT_EQ(zktest::RunProgram({build, "movie.json", "packed.swf", "--cws"}, folder.Path()), 0);
    const zktest::CommandOutcome plain = zktest::RunCommand(dump + " " + (folder / "plain.swf"));
    const zktest::CommandOutcome packed = zktest::RunCommand(dump + " " + (folder / "packed.swf"));
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    EXPECT_EQ(plain.output, packed.output);
    // Lengths follow from the description. PlaceObject2 takes 16 bytes: flags 1, depth 2, id 2,
    // matrix 3 and "spinner" with its zero 8. PlaceObject3 takes 20: flags 2, depth 2, class name
    // 13, id 2 and blend mode 1. The deeper indent of the "spin" label marks a tag inside the
    // sprite, and in frame 1 the init action is listed apart from the other tags.
    for (const char* line :
         {"version 9, file length ", "  24 Protect length 0 long\n", "  26 PlaceObject2 length 16 short\n",
          "  70 PlaceObject3 length 20 short\n", "  28 RemoveObject2 length 2 short\n",
          "  5 RemoveObject length 4 short\n", "    43 FrameLabel length 5 short\n", "  5 sprite, 1 frames\n",
          "  9 bitmap\n", "  10 bitmap\n", "  frame 0: 9 26 70 12\n", "  frame 1: 28 5 init: 59\n",
          "  label 'intro' frame 0\n", "  export 'Spinner' 5\n", "  symbol class 5 'game.Spinner'\n",
          "scene 'Scene 1' at 0\n", "frame label data 'second' 1\n", "2 of 2 frames read"}) {
        EXPECT_NE(plain.output.find(line), std::string::npos) << line << "\n" << plain.output;
    }
    // Nothing in the movie made the reader complain.
    EXPECT_EQ(plain.output.find("error"), std::string::npos) << plain.output;
}

TEST(SwfPrograms, Refusals)
{
    zktest::TempFolder folder("swfbuild");
    folder.Write("bad.json", R"({"tags": [{"type": "nonsense"}]})");
    folder.Write("badscript.json", R"({"tags": [{"type": "action", "script": "no-such-op"}]})");
    folder.Write("notjson.json", "{");
    folder.Write("not.swf", "XWS\x09\x10\0\0\0");
    const std::string build = SWF_BUILD_PROGRAM;
    const std::string dump = SWF_DUMP_PROGRAM;
    // Status 1 means that the input could not be read or used, status 2 that the command line
    // itself was wrong.
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
    } cases[] = {
        {{build, "bad.json", "out.swf"}, 1},
        {{build, "badscript.json", "out.swf"}, 1},
        {{build, "notjson.json", "out.swf"}, 1},
        {{build, "missing.json", "out.swf"}, 1},
        {{build, "only-one"}, 2},
        {{dump, "not.swf"}, 1},
        {{dump, "missing.swf"}, 1},
        {{dump}, 2},
    };
    for (const auto& c : cases) {
        // The modulo keeps the index in range for the row that holds only the program: 1 % 1 is 0,
        // while rows with arguments give 1 and name the input file.
        SCOPED_TRACE(c.arguments[1 % c.arguments.size()]);
        EXPECT_EQ(zktest::RunProgram(c.arguments, folder.Path()), c.exitCode);
    }
}

// A broken file still dumps: the tag list says where it breaks, and the
// reader's complaint comes with it.
TEST(SwfPrograms, DumpOfATruncatedFile)
{
    zktest::TempFolder folder("swfbuild");
    folder.Write("movie.json", kDescription);
    ASSERT_EQ(zktest::RunProgram({SWF_BUILD_PROGRAM, "movie.json", "plain.swf"}, folder.Path()), 0);
    // Sixty bytes keep the whole eight-byte file header, so the signature check passes, while the
    // length field still promises the full movie. The reader therefore runs out of data before the
    // end it was told.
    const zktest::CommandOutcome cut =
        zktest::RunCommand(std::string("head -c 60 ") + (folder / "plain.swf") + " > " + (folder / "cut.swf"));
    ASSERT_EQ(cut.exitCode, 0);
    const zktest::CommandOutcome out = zktest::RunCommand(std::string(SWF_DUMP_PROGRAM) + " " + (folder / "cut.swf"));
    // Once the signature is accepted the dump program returns 0, even if no definition could be
    // made, so the break shows in the text and not in the status.
    EXPECT_EQ(out.exitCode, 0);
    EXPECT_NE(out.output.find("error: the data stops at byte"), std::string::npos) << out.output;
}

// A movie with a debug id gets its debug file beside it, naming the main
// timeline's action where it stands in the file; one without gets none.
TEST(SwfPrograms, BuildWritesTheDebugFileOfAMovieWithADebugId)
{
    zktest::TempFolder folder("swfbuild");
    folder.Write("debug.json", R"({"version": 8, "tags": [{"type": "action", "script": "\n\nstop"},
      {"type": "debugId", "bytes": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16]}, {"type": "frame"}]})");
    folder.Write("plain.json", R"({"version": 8, "tags": [{"type": "action", "script": "stop"}, {"type": "frame"}]})");
    const std::string build = SWF_BUILD_PROGRAM;
    ASSERT_EQ(zktest::RunProgram({build, "debug.json", "debug.swf"}, folder.Path()), 0);
    ASSERT_EQ(zktest::RunProgram({build, "plain.json", "plain.swf"}, folder.Path()), 0);
    // Without a debugId tag the debug data is empty and the build program skips the second file.
    EXPECT_FALSE(folder.Has("plain.swd"));
    ASSERT_TRUE(folder.Has("debug.swd"));
    const std::string movie = folder.Read("debug.swf");
    const std::string swd = folder.Read("debug.swd");
    // The DoAction tag (code 12, 2 bytes: Stop, End) holds the action.
    const size_t tag = movie.find(std::string("\x02\x03\x07\x00", 4));
    // The file was built without --cws, so the tag bytes can be searched for directly. The short
    // header is 12 << 6 | 2 = 0x0302, stored low byte first as 02 03.
    ASSERT_NE(tag, std::string::npos);
    const auto u32 = [](int32_t v) {
        return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
    };
    const std::string expected = std::string("FWD\x04", 4) + u32(0) + u32(1) + u32(0) + std::string("frame 1\0", 8) +
                                 std::string("\n\nstop\0", 7) + u32(1) + u32(1) + u32(3) + u32(int32_t(tag + 2)) +
                                 u32(3) +
                                 std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10", 16);
    EXPECT_EQ(swd, expected);
}

}  // namespace
