/*
 * Feeds short hand-written byte sequences to the source position search and checks the file and
 * line it finds, along with the instruction listing it logs on the way. One assembled block
 * supplies the string pool that the file operands index, and the instruction table is checked and
 * freed at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Avm2TestSupport.h"
#include "swfcore/core/String.h"
#include "swfcore/script/InstructionTable.h"

namespace {

using swfcore::Player;
using swfcore::String;
using swftest::ScopedLibrary;

TEST(Avm2SourcePosition, WalksTheStartOfTheCode)
{
    ScopedLibrary library;
    Player player;
    auto abc = swftest::read_abc(
        player,
        swftest::assemble_abc("string \"f.as\"\nmethod $m\nend\nbody $m\n returnvoid\nend\nscript\n init $m\nend\n",
                              false),
        false);
    // The pool index of the name is looked up because the cases need it as an operand; 0 doubles
    // as "not found". It is written as a single byte, so it must stay below 128.
    uint8_t file = 0;
    for (int32_t i = 0; i < abc->getStringPool().size(); ++i) {
        if (abc->getString(i) == String("f.as")) {
            file = uint8_t(i);
        }
    }
    ASSERT_NE(file, 0);
    std::vector<uint8_t> farLine(66, 0x26);
    farLine[64] = 0xF0;
    farLine[65] = 0x03;
    // Branch offsets are three bytes, low byte first: FE FF FF reads as -2. A lookupswitch count
    // of 1 is followed by two offsets.
    const struct {
        const char* name;
        std::vector<uint8_t> code;
        bool found;
        int32_t line;
        const char* file;
        const char* logged;  // a text the log holds
    } cases[] = {
        {"file and line", {0xF1, file, 0x24, 0x05, 0xF0, 0x0C}, true, 12, "f.as", "\t\tvalue: 5\n"},
        {"the first debugline beyond 64 bytes", farLine, false, -1, "", ""},
        {"debugfile without debugline", {0xF1, file, 0x26}, false, -1, "f.as", ""},
        {"an opcode outside the table passes one byte", {0x53, 0xF0, 0x07}, true, 7, "", ":\tunknown opcode 0x53\n"},
        {"an operand cut by the end", {0x24, 0x01, 0xF1}, false, -1, "", ""},
        {"a lookupswitch cut by the end", {0x1B, 0x00, 0x00, 0x00, 0x05, 0x00}, false, -1, "", ""},
        {"indices outside their pools",
         {0x2C, 0x63, 0x66, 0x70, 0x40, 0x63, 0xF0, 0x01},
         true,
         1,
         "",
         "\t\tstring: index 99\n\t\tmultiname: runtime 112\n\t\tfunction: index 99\n"},
        {"branch and switch operands",
         {0x10, 0xFE, 0xFF, 0xFF, 0x1B, 0x01, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00, 0x03, 0x00, 0x00, 0xF0, 0x02},
         true,
         2,
         "",
         "\t\toffset: -2\n\t\tdefault offset: 1\n\t\toffset 0: 2\n\t\toffset 1: 3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        String foundFile;
        // Stays -1 when no debugline is found.
        int32_t line = -1;
        EXPECT_EQ(swfcore::avm2_find_source_position(c.code.data(), int32_t(c.code.size()), *abc, foundFile, line),
                  c.found);
        EXPECT_EQ(line, c.line);
        EXPECT_STREQ(foundFile.c_str(), c.file);
        // Taking the prints also empties the log, so each case sees only its own listing.
        EXPECT_NE(swftest::take_prints(library.host).out.find(c.logged), std::string::npos);
    }
    EXPECT_EQ(swfcore::avm2_instruction_count(), 142);
    EXPECT_EQ(swfcore::avm2_find_instruction(0x02), nullptr);
    // The count must be checked before this call, which leaves it at 0.
    swfcore::avm2_free_instruction_table();
    EXPECT_EQ(swfcore::avm2_instruction_count(), 0);
}

}  // namespace
