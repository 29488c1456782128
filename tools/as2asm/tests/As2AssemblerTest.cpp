/*
 * Checks the assembler at three levels: the bytes and errors from direct calls, the files and exit
 * codes of the command line program, and the table of line starts. A last test compares the debug
 * file writer's whole buffer. Expected values are literal bytes or messages, so a change in
 * encoding or wording shows up here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "As2Assembler.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The expected bytes cover the whole output, including the End that the assembler adds when the
// source has none.
struct EncodingCase {
    const char* source;
    Bytes bytes;  // worked out by hand from the published action format
};

TEST(As2Assembler, EncodesRecordsAsThePublishedFormat)
{
    // In the if case the record fills bytes 0 to 4 and play is byte 5, so out is at 6 and the
    // offset is 6 - 5 = 1. The definefunction2 data has 1 + 2 + 1 + 2 + 3 + 2 = 11 bytes (0x0B),
    // and its label follows at once, so the size is 0. In the .raw case the label would also give
    // 0, which shows that size=9 wins.
    const EncodingCase cases[] = {
        {"play\nstop", {0x06, 0x07, 0x00}},
        {"push \"a\" 1", {0x96, 0x08, 0x00, 0x00, 'a', 0x00, 0x07, 0x01, 0x00, 0x00, 0x00, 0x00}},
        {"push null undefined true r:3 c8:2 c16:258",
         {0x96, 0x0B, 0x00, 0x02, 0x03, 0x05, 0x01, 0x04, 0x03, 0x08, 0x02, 0x09, 0x02, 0x01, 0x00}},
        // The double is stored high word first, each word little-endian.
        {"push double:1.0", {0x96, 0x09, 0x00, 0x06, 0x00, 0x00, 0xF0, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"push float:1.0", {0x96, 0x05, 0x00, 0x01, 0x00, 0x00, 0x80, 0x3F, 0x00}},
        {"push 2.5", {0x96, 0x09, 0x00, 0x06, 0x00, 0x00, 0x04, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"top: play\njump top", {0x06, 0x99, 0x02, 0x00, 0xFA, 0xFF, 0x00}},
        {"if out\nplay\nout:", {0x9D, 0x02, 0x00, 0x01, 0x00, 0x06, 0x00}},
        {"with wend\nplay\nwend: end", {0x94, 0x02, 0x00, 0x01, 0x00, 0x06, 0x00}},
        {"definefunction \"f\" a -> fend\npush 1\nreturn\nfend:",
         {0x9B, 0x08, 0x00, 'f',  0x00, 0x01, 0x00, 'a',  0x00, 0x09, 0x00,
          0x96, 0x05, 0x00, 0x07, 0x01, 0x00, 0x00, 0x00, 0x3E, 0x00}},
        {"definefunction2 \"\" 2 0x0102 1:n -> e\ne:",
         {0x8E, 0x0B, 0x00, 0x00, 0x01, 0x00, 0x02, 0x02, 0x01, 0x01, 'n', 0x00, 0x00, 0x00, 0x00}},
        {"constantpool \"x\" \"yz\"", {0x88, 0x07, 0x00, 0x02, 0x00, 'x', 0x00, 'y', 'z', 0x00, 0x00}},
        {"geturl \"u\" \"t\"\ngotoframe 3\nstoreregister 1",
         {0x83, 0x04, 0x00, 'u', 0x00, 't', 0x00, 0x81, 0x02, 0x00, 0x03, 0x00, 0x87, 0x01, 0x00, 0x01, 0x00}},
        {"gotoframe2 1\ncall", {0x9F, 0x01, 0x00, 0x01, 0x9E, 0x00, 0x00, 0x00}},
        {"push \"a\\x01\\\"\" ; a comment", {0x96, 0x05, 0x00, 0x00, 'a', 0x01, '"', 0x00, 0x00}},
        {".raw 96 ff 00\ndefinefunction \"\" -> e size=9\ne:",
         {0x96, 0xFF, 0x00, 0x9B, 0x05, 0x00, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00}},
    };
    for (const EncodingCase& c : cases) {
        as2asm::As2Assembler assembler;
        Bytes out;
        // Stops at a refused source, since comparing an empty output would only hide the message.
        ASSERT_TRUE(assembler.assemble(c.source, out)) << c.source << ": " << assembler.error();
        EXPECT_EQ(out, c.bytes) << c.source;
    }
}

TEST(As2Assembler, RefusesBadSourceNamingTheLine)
{
    // The jump fails after the whole source is read, yet must name the line of the reference. In
    // the last case there is no arrow, so the operands end before a label is found.
    const std::pair<const char*, const char*> cases[] = {
        {"play\nfly", "line 2: unknown action 'fly'"},
        {"jump nowhere", "line 1: unknown label 'nowhere'"},
        {"push int:x", "line 1: bad push operand 'int:x'"},
        {"push \"open", "line 1: unterminated string"},
        {"a: play\na: stop", "line 2: label 'a' defined twice"},
        {"add 1", "line 1: add takes no operands"},
        {".raw 1ff", "line 1: bad byte '1ff'"},
        {"definefunction \"f\" a", "line 1: definefunction takes a name, parameters and -> label"},
    };
    for (const auto& [source, message] : cases) {
        as2asm::As2Assembler assembler;
        Bytes out;
        EXPECT_FALSE(assembler.assemble(source, out)) << source;
        EXPECT_EQ(assembler.error(), message) << source;
        // In the first case play had already written a byte, so this shows that a failure discards
        // partial output.
        EXPECT_TRUE(out.empty());
    }
}

TEST(As2Assembler, ProgramWritesTagBodies)
{
    zktest::TempFolder folder("as2asm");
    folder.Write("frame.as2", "push \"x\"\ntrace\n");
    folder.Write("bad.as2", "fly\n");
    const std::string program = AS2ASM_PROGRAM;
    ASSERT_EQ(zktest::RunProgram({program, "frame.as2", "do.bin"}, folder.Path()), 0);
    // 513 is 0x0201, so the file has to start with 01 02.
    ASSERT_EQ(zktest::RunProgram({program, "--init", "513", "frame.as2", "init.bin"}, folder.Path()), 0);
    ASSERT_EQ(zktest::RunProgram({program, "--no-end", "frame.as2", "open.bin"}, folder.Path()), 0);
    // The length is given because the data holds zero bytes, at which a plain C string would end.
    // It is a push record of 3 data bytes, then trace.
    const std::string actions("\x96\x03\x00\x00x\x00\x26", 7);
    EXPECT_EQ(folder.Read("do.bin"), actions + std::string(1, '\0'));
    EXPECT_EQ(folder.Read("init.bin"), std::string("\x01\x02", 2) + actions + std::string(1, '\0'));
    EXPECT_EQ(folder.Read("open.bin"), actions);
    // Exit code 1 stands for a source that was refused, 2 for wrong arguments, here one path in
    // place of two.
    EXPECT_EQ(zktest::RunProgram({program, "bad.as2", "bad.bin"}, folder.Path()), 1);
    EXPECT_EQ(zktest::RunProgram({program, "only-one"}, folder.Path()), 2);
}

// The first byte of every source line that writes code, for a debugger's
// steps: comments, blank lines and lone labels write none; the added End
// belongs to no line; a refused source leaves none.
TEST(As2Assembler, ReportsWhereEachSourceLineBegins)
{
    as2asm::As2Assembler assembler;
    Bytes out;
    // The label named end is taken off before the action is read, so it doesn't count as an End
    // action and one is still added: 8 + 1 + 5 + 1 = 15 bytes.
    ASSERT_TRUE(assembler.assemble("; start\npush 1\n\nloop:\ntrace\nend: jump loop\n", out)) << assembler.error();
    // Copied into pairs because LineStart has no comparison of its own.
    std::vector<std::pair<int32_t, int32_t>> lines;
    for (const as2asm::As2Assembler::LineStart& line : assembler.lineStarts()) {
        lines.emplace_back(line.line, line.offset);
    }
    // push 1: 96 05 00 07 01 00 00 00 (8 bytes); trace: 1 byte; jump: 5.
    EXPECT_EQ(lines, (std::vector<std::pair<int32_t, int32_t>>{{2, 0}, {5, 8}, {6, 9}}));
    EXPECT_EQ(out.size(), 15u);
    // The first line has recorded its start by the time the second fails, so the empty table shows
    // that it was cleared.
    EXPECT_FALSE(assembler.assemble("push 1\nbogus\n", out));
    EXPECT_TRUE(assembler.lineStarts().empty());
}

// The debug file's records, field by field.
TEST(SwdWriter, WritesHeaderScriptOffsetAndDebugIdRecords)
{
    as2asm::SwdWriter swd;
    swd.addScript(1, "a", "b");
    swd.addOffset(1, 7, 300);
    // Two bytes are given, so 14 zeros must follow them. The offset 300 above is 0x12C, stored as
    // 44, 1, 0, 0.
    swd.addDebugId({9, 8});
    const Bytes expected = {'F', 'W', 'D', 4,                                          // header, version
                            0,   0,   0,   0, 1, 0, 0, 0, 0, 0, 0, 0, 'a', 0, 'b', 0,  // script
                            1,   0,   0,   0, 1, 0, 0, 0, 7, 0, 0, 0, 44,  1, 0,   0,  // offset
                            3,   0,   0,   0, 9, 8, 0, 0, 0, 0, 0, 0, 0,   0, 0,   0, 0, 0, 0, 0};
    EXPECT_EQ(swd.bytes(), expected);
}

}  // namespace
