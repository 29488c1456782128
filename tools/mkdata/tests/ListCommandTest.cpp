/*
 * Runs mkdata commands and checks the packed lists the tool writes from CSV text, both as raw
 * bytes and through the game's own record accessors. WriteList serves the cases that should
 * succeed: it puts the CSV in a temporary folder, runs the list command and hands back the bytes
 * of out.data for the test to pick apart. Those bytes start with two 32-bit words, the record
 * count and the record size, and the records follow. Input that should be refused goes straight to
 * Mkdata instead, so that the exit code and the message can be compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/PackedRecordLayout.h"
#include "MkdataRun.h"
#include "zktest/TempFolder.h"

namespace {

namespace layout = PackedRecordLayout;

// Writes `csv` as list `list` with the extra arguments; the file's bytes, or
// empty when the tool failed (its message then goes to the test log).
std::string WriteList(const zktest::TempFolder& folder, const std::string& list, const std::string& csv,
                      const std::string& extra = "")
{
    // The file names are fixed, so a call in a loop replaces the input and output of the call
    // before it. The callers are not affected, as they work on the returned string.
    folder.Write("in.csv", csv);
    const zktest::CommandOutcome outcome =
        Mkdata("list " + list + " " + Quoted(folder / "in.csv") + " " + Quoted(folder / "out.data") + " " + extra);
    // This is EXPECT because gtest's fatal ASSERT macros only compile in functions that return
    // void. The empty string returned on failure then trips the ASSERT on the size in the callers,
    // before they index into the bytes.
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    return outcome.exitCode == 0 ? folder.Read("out.data") : std::string();
}

TEST(MkdataUsageTest, ExplainsItsUseOnAMissingOrUnknownCommand)
{
    struct Case {
        const char* arguments;
        int exitCode;
        const char* message;
    };
    // A missing or unknown command word exits with 2 and shows the general usage. A known command
    // exits with 1 when its arguments are missing or its file cannot be opened, and prints a
    // message of its own.
    const Case cases[] = {
        {"", 2, "usage: mkdata list"},
        {"frobnicate", 2, "mkdata minimal DIR"},
        {"list sysParams", 1, "usage: mkdata list <list> in.csv out.data"},
        {"save profile", 1, "usage: mkdata save"},
        {"dump", 1, "usage: mkdata dump"},
        {"options a", 1, "usage: mkdata options"},
        {"archives", 1, "usage: mkdata archives"},
        {"minimal", 1, "usage: mkdata minimal"},
        {"dump /nonexistent/zephList.data", 1, "cannot open /nonexistent/zephList.data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const zktest::CommandOutcome outcome = Mkdata(c.arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
    }
}

TEST(ListCommandTest, EachListHasItsFieldsAtTheirOffsetsAndItsMinimumRecordSize)
{
    struct Case {
        const char* list;
        const char* field;
        uint32_t offset;
        const char* cell;  // ints and floats are compared as numbers, texts as text
        uint32_t minimumSize;
    };
    const Case cases[] = {
        {"element_templates", "type", 64, "7", 92},
        {"element_templates", "qte_value", 80, "-3", 92},
        {"element_templates", "turn_percentage", 72, "80", 92},
        {"element_templates", "keep_slope", 84, "1", 92},
        {"element_templates", "boost", 88, "200", 92},
        {"element_upgrades", "currency", 72, "1", 104},
        {"element_upgrades", "sell_value", 100, "12", 104},
        {"market_prices", "price_offset", 64, "250", 68},
        {"levelingList", "xp", 64, "1200", 68},
        {"expansionList", "value", 68, "2500", 72},
        {"zephList", "price", 64, "12000", 96},
        {"zephList", "price_currency", 68, "1", 96},
        {"zephList", "race_value", 72, "4", 96},
        {"zephList", "performance_2", 84, "180.5", 96},
        {"zephList", "performance_4", 92, "-0.25", 96},
        {"car_upgrades", "increment_2_4", 76, "1.5", 100},
        {"car_upgrades", "cost", 80, "2500", 100},
        {"car_upgrades", "currency", 84, "1", 100},
        {"car_upgrades", "duration_minutes", 96, "30", 100},
        {"challengeList", "time_limit", 68, "95", 152},
        {"challengeList", "progress_1", 144, "1", 152},
        {"challengeList", "progress_2", 148, "77", 152},
        {"sysParams", "value", 64, "300", 68},
        {"questsList", "prerequisite_1_kind", 132, "2", 752},
        {"questsList", "prerequisite_2_kind", 268, "1", 752},
        {"questsList", "prerequisite_3_kind", 404, "9", 752},
        {"questsList", "prerequisite_1_value", 136, "12", 752},
        {"questsList", "prerequisite_3_name", 476, "quest_b", 752},
        {"questsList", "task_2", 604, "task_x", 752},
        {"questsList", "icon_frame", 748, "6", 752},
        {"tasksList", "element_type", 148, "3", 216},
        {"tasksList", "target_name", 152, "KORVALE_ENGINE_03", 216},
        {"racingList", "vehicle", 136, "HASK", 476},
        {"racingList", "required_tier", 472, "2", 476},
        {"cardList", "name", 0, "card_a", 64},
        {"collectionList", "name", 0, "set_a", 64},
        {"costumeList", "name", 0, "hat", 64},
        {"achievementList", "name", 0, "first_win", 64},
        {"buildingSlotList", "name", 0, "slot_1", 64},
    };
    zktest::TempFolder folder("mkdata-list");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + "." + c.field);
        // The name is itself a column, so its rows write just that one; another field needs the
        // name beside it, as in "name,xp" over "REC,1200".
        const std::string header = std::string(c.field) == "name" ? "name" : std::string("name,") + c.field;
        const std::string row = std::string(c.field) == "name" ? c.cell : std::string("REC,") + c.cell;
        const std::string bytes = WriteList(folder, c.list, header + "\n" + row + "\n");
        // One record behind the two header words: for sysParams 8 + 68 = 76 bytes. It is an ASSERT
        // because the reads below index into these bytes.
        ASSERT_EQ(bytes.size(), 8u + c.minimumSize);
        EXPECT_EQ(IntAt(bytes, 0), 1);
        EXPECT_EQ(IntAt(bytes, 4), static_cast<int32_t>(c.minimumSize));

        // The game's accessors find the value where the tool put it.
        const layout::List* list = layout::FindList(c.list);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->minimumSize, c.minimumSize);
        const layout::Field* field = layout::FindField(*list, c.field);
        ASSERT_NE(field, nullptr);
        ASSERT_EQ(field->offset, c.offset);
        // The record begins after the 8 header bytes. It only wraps a pointer into `bytes`, which
        // therefore has to stay alive and unchanged while the record is read.
        const layout::Record record(reinterpret_cast<const uint8_t*>(bytes.data()) + 8);
        switch (field->type) {
        case layout::FieldType::Int:
            EXPECT_EQ(record.Int(*field), std::stoi(c.cell));
            EXPECT_EQ(IntAt(bytes, 8 + c.offset), std::stoi(c.cell));
            break;
        case layout::FieldType::Float:
            EXPECT_EQ(record.Float(*field), std::stof(c.cell));
            EXPECT_EQ(FloatAt(bytes, 8 + c.offset), std::stof(c.cell));
            break;
        case layout::FieldType::Text:
            EXPECT_EQ(record.Text(*field), c.cell);
            // One byte more than the text is compared, so the terminating zero counts too: "HASK"
            // at offset 136 is checked as 5 bytes from 8 + 136 = 144.
            EXPECT_EQ(bytes.substr(8 + c.offset, std::string(c.cell).size() + 1), std::string(c.cell) + '\0');
            break;
        }
    }
}

TEST(ListCommandTest, KeepsRecordsAsWrittenWithFullNamesAndUnnamedBytes)
{
    zktest::TempFolder folder("mkdata-list");
    const std::string full(64, 'N');
    // Duplicates stay in file order; a 64-byte name has no terminator; the
    // currency words 0 and 2 (coins) and 1 (cash) are kept as given; unnamed
    // bytes are set through "@offset" columns.
    const std::string bytes = WriteList(folder, "element_upgrades",
                                        "name,currency,@104:int,@108:float,@112:text8\n"
                                        "dup,0,-1,0.5,abc\n" +
                                            full +
                                            ",2,7,1e3,\"a,\"\"b\"\n"
                                            "dup,1,9,-2,12345678\n",
                                        "--record-size 120");
    // Three records of 120 bytes behind the header make 368. The size of 120 is just enough for
    // the last column, as "@112:text8" ends at 112 + 8 = 120.
    ASSERT_EQ(bytes.size(), 8u + 3 * 120);
    EXPECT_EQ(IntAt(bytes, 4), 120);
    const auto record = [&](int index) {
        // Records follow each other without gaps, so record 2 starts at byte 8 + 240 = 248.
        return layout::Record(reinterpret_cast<const uint8_t*>(bytes.data()) + 8 + 120 * index);
    };
    EXPECT_EQ(record(0).Name(), "dup");
    EXPECT_EQ(record(1).Name(), full);
    EXPECT_EQ(record(2).Name(), "dup");
    const int32_t currencies[] = {0, 2, 1};
    const int32_t at104[] = {-1, 7, 9};
    const float at108[] = {0.5f, 1000.0f, -2.0f};
    const char* at112[] = {"abc", "a,\"b", "12345678"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(record(i).Int(72), currencies[i]);
        // Only the word 1 counts as cash. The 2 in the middle record must come back as 2 and still
        // not be taken for cash.
        EXPECT_EQ(record(i).Int(72) == layout::kCurrencyCash, i == 2);
        EXPECT_EQ(record(i).Int(104), at104[i]);
        EXPECT_EQ(record(i).Float(108), at108[i]);
        // The length is passed because "12345678" fills its 8 bytes and leaves no room for a
        // terminator. The middle text also shows CSV quoting undone: "a,""b" in quotes becomes
        // a,"b.
        EXPECT_EQ(record(i).Text(112, 8), at112[i]);
    }
}

TEST(ListCommandTest, WritesHostileVariantsOnRequest)
{
    struct Case {
        const char* extra;
        int32_t count;       // the written count word
        int32_t recordSize;  // the written size word
        size_t fileSize;
    };
    // "--count" changes the count word alone, so the two rows still take 8 + 2 * 68 = 144 bytes.
    // "--record-size" changes the size word and the space per record; these rows go below 68 with
    // "--force", down to 0, which leaves the bare header. "--truncate" cuts the finished file and
    // leaves the words as they were: 70 bytes hold the header and 62 bytes of the first record.
    const Case cases[] = {
        {"--count 5", 5, 68, 8 + 2 * 68},           {"--count -1", -1, 68, 8 + 2 * 68},
        {"--record-size 100", 2, 100, 8 + 2 * 100}, {"--record-size 32 --force", 2, 32, 8 + 2 * 32},
        {"--record-size 0 --force", 2, 0, 8},       {"--truncate 70", 2, 68, 70},
        {"--count 0 --truncate 8", 0, 68, 8},
    };
    zktest::TempFolder folder("mkdata-list");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        const std::string bytes = WriteList(folder, "sysParams", "name,value\nFuel_Base,10\nFuel_PerCar,2\n", c.extra);
        ASSERT_EQ(bytes.size(), c.fileSize);
        EXPECT_EQ(IntAt(bytes, 0), c.count);
        EXPECT_EQ(IntAt(bytes, 4), c.recordSize);
    }
}

TEST(ListCommandTest, RefusesBadInputWithAMessage)
{
    struct Case {
        const char* list;
        const char* csv;
        const char* extra;
        const char* message;
    };
    // The name field has 64 bytes and a name of exactly 64 is accepted, so 65 is the shortest name
    // that must be refused.
    const std::string longName(65, 'x');
    const Case cases[] = {
        {"noSuchList", "name\na\n", "", "unknown list \"noSuchList\""},
        {"sysParams", "name,price\na,1\n", "", "sysParams has no field \"price\""},
        {"sysParams", "name,value\na,1\n", "--record-size 67", "below the minimum 68"},
        {"sysParams", "name,value\na\n", "", "row 2 has 1 cells, the header 2"},
        {"sysParams", "name,value\na,ten\n", "", "\"ten\" is not a whole number"},
        {"sysParams", "name,value\na,4294967296\n", "", "does not fit 32 bits"},
        {"zephList", "name,performance_1\na,fast\n", "", "\"fast\" is not a number"},
        {"sysParams", "name,@70:int\na,1\n", "", "ends past the record size 68"},
        {"sysParams", "name,@64:double\na,1\n", "", "unknown type \"double\""},
        {"sysParams", "name,@x:int\na,1\n", "", "is not a whole number"},
        {"sysParams", "name\n\"open\n", "", "a quoted cell is not closed"},
        {"sysParams", "", "", "no header row"},
        {"sysParams", "name,value\na,1\n", "--truncate 99", "--truncate: the file has 76 bytes"},
        {"sysParams", "name,value\na,1\n", "--bogus", "unknown or incomplete option --bogus"},
    };
    zktest::TempFolder folder("mkdata-list");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.csv) + c.extra);
        folder.Write("in.csv", c.csv);
        const zktest::CommandOutcome outcome = Mkdata(std::string("list ") + c.list + " " + Quoted(folder / "in.csv") +
                                                      " " + Quoted(folder / "bad.data") + " " + c.extra);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
        // A refused run must leave no output behind. The rows share one folder, so a file left by
        // one row would make the later rows fail as well.
        EXPECT_FALSE(folder.Has("bad.data"));
    }
    // A name one byte too long for its field.
    folder.Write("in.csv", "name\n" + longName + "\n");
    const zktest::CommandOutcome outcome =
        Mkdata("list cardList " + Quoted(folder / "in.csv") + " " + Quoted(folder / "bad.data"));
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.output.find("is longer than its 64 bytes"), std::string::npos) << outcome.output;
}

}  // namespace
