/*
 * Checks how `mkdata dump` decodes lists, profiles, quests and maps, and how it refuses damaged
 * ones. Files come either from mkdata's own writers or from bytes put together by hand with
 * `Word`, which allows counts and sizes the writers would not produce. Each is dumped without
 * `--as`, so its name matters as much as its bytes. Good files are judged by fragments of the
 * printed JSON, bad ones by exit code 1 and the message.
 */
#include <gtest/gtest.h>

#include <string>

#include "MkdataRun.h"
#include "zktest/TempFolder.h"

namespace {

using namespace std::string_literals;

// The four bytes of `value`, lowest first, as the files store integers: 1296 (0x510) gives 10 05
// 00 00 and -1 gives four ff bytes. The shift works on the unsigned value, so negative counts keep
// their bit pattern.
std::string Word(int32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
    }
    return bytes;
}

// Writes `bytes` under `name` and dumps that file. The name selects the decoder: an empty
// sysParams.data is still reported as a list cut inside its record count.
zktest::CommandOutcome DumpFile(const zktest::TempFolder& folder, const std::string& name, const std::string& bytes)
{
    folder.Write(name, bytes);
    return Mkdata("dump " + Quoted(folder / name));
}

TEST(DumpCommandTest, DecodesListsByTheirNamedFields)
{
    zktest::TempFolder folder("mkdata-dump");
    // The last column starts at byte 96 and takes four bytes, which just fills the 100-byte record
    // requested below. 180.5 has an exact binary form, so it prints back unchanged.
    folder.Write("zeph.csv", "name,race_value,performance_2,@96:int\nKORVALE,1,180.5,9\nHASK,2,-3,0\n");
    ASSERT_EQ(Mkdata("list zephList " + Quoted(folder / "zeph.csv") + " " + Quoted(folder / "zephList.data") +
                     " --record-size 100")
                  .exitCode,
              0);
    const zktest::CommandOutcome outcome = Mkdata("dump " + Quoted(folder / "zephList.data"));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    for (const char* expected : {"\"list\" : \"zephList\"", "\"record_size\" : 100", "\"name\" : \"KORVALE\"",
                                 "\"performance_2\" : 180.5", "\"name\" : \"HASK\"", "\"performance_2\" : -3"}) {
        EXPECT_NE(outcome.output.find(expected), std::string::npos) << expected << "\n" << outcome.output;
    }
    // A file of no known list shows the names alone.
    const std::string record = "solo"s + std::string(60, '\0');
    // One record of 64 bytes, the smallest size allowed, since it holds the name and nothing else.
    const zktest::CommandOutcome other = DumpFile(folder, "otherList.data", Word(1) + Word(64) + record);
    ASSERT_EQ(other.exitCode, 0) << other.output;
    EXPECT_NE(other.output.find("\"name\" : \"solo\""), std::string::npos) << other.output;
}

TEST(DumpCommandTest, RefusesCutAndHostileFilesWithAMessage)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    const std::string record(68, 'a');
    // A whole expansion section: 12 bytes of tag, version and size, then 1284 more, 1296 in all.
    // The size field counts its own header too.
    const std::string expansion = "NPXE"s + Word(2) + Word(1296) + std::string(1284, '\0');
    // Byte positions in the messages follow from the pieces: 1296 + 43 ends at 1339, and 1296 + 44
    // + 2 + 4 + 2 ends at 1348. The pair of 0x7FFFFFFF matters because their product wraps to 1 in
    // 32 bits and would seem to fit. Strings with inner zero bytes need the `s` suffix, or they
    // would end at the first zero.
    const Case cases[] = {
        {"sysParams.data", "", "cut at byte 0 inside the record count"},
        {"sysParams.data", Word(1) + "\x44\0"s, "cut at byte 6 inside the record size"},
        {"sysParams.data", Word(2) + Word(68) + record, "2 records of 68 bytes do not fit the 68 bytes"},
        {"sysParams.data", Word(-1) + Word(68), "-1 records of 68 bytes"},
        {"sysParams.data", Word(1) + Word(63) + record, "record size 63 is below the 64-byte name"},
        {"sysParams.data", Word(1) + Word(-68) + record, "record size -68 is below"},
        {"sysParams.data", Word(0x7FFFFFFF) + Word(0x7FFFFFFF) + record, "do not fit"},
        {"sysParams.data", Word(1) + Word(64) + record, "4 bytes follow the end at byte 72"},
        {"udsf.csv", Word(3) + Word(0), "profile format version 3, not 2"},
        {"udsf.csv", Word(2) + std::string(69, '\0') + Word(0x7FFFFFFF), "challenge count 2147483647 does not fit"},
        {"udsf.csv", Word(2) + std::string(69, '\0') + Word(-2), "challenge count -2 does not fit"},
        {"qsf.csv", Word(1) + "\xff\xff"s + std::string(20, 'q'), "cut at byte 26 inside quest name"},
        {"qsf.csv", Word(1) + "\x01\0q"s + Word(0) + Word(0) + Word(-1), "task progress count -1 does not fit"},
        {"qsf.csv", Word(-5), "quest entry count -5 does not fit"},
        {"map_town.dat", "NPXE"s + Word(2) + Word(1200) + std::string(1284, '\0'),
         "expansion section size 1200, not 1296"},
        {"map_town.dat", expansion + std::string(43, '\0'), "cut at byte 1339 inside the object counters"},
        {"map_town.dat", expansion + std::string(44, '\0') + "\x01"s, "cut at byte 1341 inside the object version"},
        {"map_town.dat", expansion + std::string(44, '\0') + "\x01\0"s + Word(0) + "\xff\xff"s,
         "cut at byte 1348 inside the pending-gift value"},
    };
    zktest::TempFolder folder("mkdata-dump");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.message);
        const zktest::CommandOutcome outcome = DumpFile(folder, c.name, c.bytes);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
    }
}

TEST(DumpCommandTest, RefusesEveryCutOfAProfile)
{
    zktest::TempFolder folder("mkdata-dump");
    folder.Write("in.json", R"({"challenges": [[1, 2]], "vehicles": [{"id": "KORVALE"}], "selected": "KORVALE",
                                "stickers": ["a"], "notifications": [{"title": "t"}]})");
    ASSERT_EQ(Mkdata("save profile " + Quoted(folder / "in.json") + " " + Quoted(folder / "whole.bin")).exitCode, 0);
    const std::string whole = folder.Read("whole.bin");
    // 1449 bytes are there whatever the lists hold; the rest is one record for each list filled
    // above, 2042 in all. A change to any record's size must be made here too.
    ASSERT_EQ(whole.size(), 1449u + 8 + 125 + 64 + 396);
    // Cuts inside every section (a stride through the file, and its last byte).
    for (size_t size = 0; size < whole.size(); size += size < 100 ? 7 : 97) {
        SCOPED_TRACE(size);
        folder.Write("udsf.csv", whole.substr(0, size));
        const zktest::CommandOutcome outcome = Mkdata("dump " + Quoted(folder / "udsf.csv"));
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_NE(outcome.output.find("mkdata: "), std::string::npos) << outcome.output;
    }
    // The stride never reaches the final byte, so this cut is made apart. The one notification
    // needs 396 bytes and 395 are left; the count is checked against the remaining bytes before
    // the record is read.
    const zktest::CommandOutcome last = DumpFile(folder, "udsf.csv", whole.substr(0, whole.size() - 1));
    EXPECT_EQ(last.exitCode, 1);
    EXPECT_NE(last.output.find("notification count 1 does not fit the 395 bytes"), std::string::npos) << last.output;
}

// Without decoding the records, the dump can still report their version, their count and how many
// bytes follow. The 8 bytes here are no real records, and the file must be accepted all the same.
TEST(DumpCommandTest, ShowsTheFramingOfObjectRecordsItDoesNotDecode)
{
    zktest::TempFolder folder("mkdata-dump");
    // The first word is 3, not the NPXE tag, so it is taken as the level itself and the file as
    // the old layout. The 44 zero bytes are the object counters; the object version (two bytes)
    // and count come next.
    const std::string piece = Word(3) + std::string(44, '\0');  // the level alone, as before the section
    const zktest::CommandOutcome outcome =
        DumpFile(folder, "map_track_2.dat", piece + "\x02\0"s + Word(2) + "objects!");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    for (const char* expected : {"\"old_layout\" : true", "\"level\" : 3", "\"objects_version\" : 2",
                                 "\"object_count\" : 2", "\"object_bytes\" : 8"}) {
        EXPECT_NE(outcome.output.find(expected), std::string::npos) << expected << "\n" << outcome.output;
    }
}

}  // namespace
