/*
 * Runs the `mkdata strings` command as a separate process and checks what it leaves behind: the
 * exit code, the message, the files in the folder and the bytes of the table. Each source is
 * written to a temporary folder and compiled into its "out" subfolder or, in the repeat-run test,
 * into two folders made beforehand. Good output is held against a table built here from the
 * expected entries, against one literal spelled out by hand, and against a Python reader that
 * shares no code with the tool. Bad input has to give exit code 1, a message naming the cause, and
 * no new or changed table.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "MkdataRun.h"
#include "StringTableReadBack.h"
#include "zktest/TempFolder.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Gives `value` as four bytes, lowest byte first, whatever the byte order of the machine running
// the test: 8191 (0x1FFF) becomes FF 1F 00 00.
std::string U32(uint32_t value)
{
    std::string bytes;
    for (int i = 0; i < 4; ++i) {
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// The table the game reads for `entries`: per entry the key's length, the
// key, the text's length, the text and a separator byte.
std::string Table(const Entries& entries)
{
    std::string bytes;
    for (const auto& [key, text] : entries) {
        // Lengths count bytes, not characters, so "é" counts as 2. An empty text still gets its
        // four length bytes, all zero.
        bytes += U32(static_cast<uint32_t>(key.size())) + key + U32(static_cast<uint32_t>(text.size())) + text;
        // Neither length includes this byte. An entry thus takes 9 bytes more than its key and
        // text, and no entries at all give an empty table.
        bytes += '\0';
    }
    return bytes;
}

// Every file in `folder`, "./<path>" a line in name order.
std::string FilesIn(const zktest::TempFolder& folder)
{
    // `find` lists only regular files, so an empty "out" directory goes unnoticed. LC_ALL=C sorts
    // by byte value, which puts upper case first: "./FR.txt" comes before "./out/..." in the
    // expected strings.
    return zktest::RunCommand("cd " + Quoted(folder.Path()) + " && find . -type f | LC_ALL=C sort").output;
}

// Runs `mkdata strings` on `source` saved as `name` in `folder`, writing into
// "<folder>/out".
zktest::CommandOutcome Strings(const zktest::TempFolder& folder, const std::string& name, const std::string& source)
{
    // "out" is not created here, so the command has to make it when it is absent.
    folder.Write(name, source);
    return Mkdata("strings " + Quoted(folder / name) + " " + Quoted(folder / "out"));
}

// A source with everything the format allows: comments, blank lines, a
// Windows line end, escapes, an empty text and UTF-8 of two and three bytes.
const char kSource[] =
    "# a comment\n"
    "\n"
    "MENU_HUD.OPT_Title.text\tOptions\n"
    "DIALOG.IntroFPP_01.text\t{^10102: Salut !\\nÇa va ?}{^102: Très bien\\tmerci}\r\n"
    "MESSAGE.Path.text\tC:\\\\games\n"
    "MESSAGE.Empty.text\t\n"
    "MESSAGE.Hash#1.text\t# only starts a comment at the start of a line\n"
    "MESSAGE.RU.text\tЗолотая медаль…\n"
    "MESSAGE.Last.text\tno line feed at the end";

// What kSource has to turn into, in the same order; change the two together. Comment and blank
// lines leave no entry, and the carriage return before a line feed is dropped. The path is escaped
// twice: four backslashes in the C++ literal are two in the source file and one in the table.
const Entries kEntries = {
    {"MENU_HUD.OPT_Title.text", "Options"},
    {"DIALOG.IntroFPP_01.text", "{^10102: Salut !\nÇa va ?}{^102: Très bien\tmerci}"},
    {"MESSAGE.Path.text", "C:\\games"},
    {"MESSAGE.Empty.text", ""},
    {"MESSAGE.Hash#1.text", "# only starts a comment at the start of a line"},
    {"MESSAGE.RU.text", "Золотая медаль…"},
    {"MESSAGE.Last.text", "no line feed at the end"},
};

TEST(StringsCommandTest, ExplainsItsUse)
{
    const zktest::CommandOutcome outcome = Mkdata("strings only-one-argument");
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.output.find("usage: mkdata strings SOURCE OUTDIR"), std::string::npos) << outcome.output;
}

TEST(StringsCommandTest, WritesEachEntryInTheSourcesOrder)
{
    // One small table spelled out byte by byte.
    {
        zktest::TempFolder folder("mkdata-strings");
        const zktest::CommandOutcome outcome = Strings(folder, "EN.txt", "A\tb\\n\nCD\t\xC3\xA9\n");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        // The explicit size is needed because the literal holds zero bytes, at the first of which
        // a plain conversion would stop. It is 12 bytes for the first entry (4+1+4+2+1) and 13 for
        // the second (4+2+4+2+1). Being independent of Table(), it also backs the cases below that
        // rely on that helper.
        EXPECT_EQ(folder.Read("out/ZEPH_TEXT_EN"), std::string("\1\0\0\0A\2\0\0\0b\n\0"
                                                               "\2\0\0\0CD\2\0\0\0\xC3\xA9\0",
                                                               25));
    }
    struct Case {
        const char* name;
        std::string source;
        Entries entries;
        const char* table;
    };
    const Case cases[] = {
        {"everything", kSource, kEntries, "ZEPH_TEXT_FR"},
        {"empty", "", {}, "ZEPH_TEXT_DE"},
        {"only comments", "# nothing\n\n# yet\n", {}, "ZEPH_TEXT_RU"},
        {"one entry", "K\tv", {{"K", "v"}}, "ZEPH_TEXT_EN"},
    };
    // Paired with `cases` by index, so both arrays need the same length and order. The last two
    // show that the language ends at the first dot, and that no extension is needed.
    const char* const sourceNames[] = {"FR.txt", "DE.txt", "RU.strings.txt", "EN"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        zktest::TempFolder folder("mkdata-strings");
        const zktest::CommandOutcome outcome = Strings(folder, sourceNames[i], c.source);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        // A source without entries still produces a file, which comparing contents with an empty
        // string might not show.
        EXPECT_TRUE(folder.Has(std::string("out/") + c.table));
        EXPECT_EQ(folder.Read(std::string("out/") + c.table), Table(c.entries));
        EXPECT_EQ(FilesIn(folder), std::string("./") + sourceNames[i] + "\n./out/" + c.table + "\n");
    }
}

TEST(StringsCommandTest, GivesTheSameBytesOnEveryRun)
{
    zktest::TempFolder folder("mkdata-strings");
    folder.MakeDir("a");
    folder.MakeDir("b");
    folder.Write("FR.txt", kSource);
    for (const char* out : {"a", "b"}) {
        const zktest::CommandOutcome outcome =
            Mkdata("strings " + Quoted(folder / "FR.txt") + " " + Quoted(folder / out));
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    }
    // Without this, two empty results would count as equal.
    EXPECT_FALSE(folder.Read("a/ZEPH_TEXT_FR").empty());
    EXPECT_EQ(folder.Read("a/ZEPH_TEXT_FR"), folder.Read("b/ZEPH_TEXT_FR"));
}

// A reader written apart from the tool, in Python with `struct`, finds the
// source's keys and texts byte for byte.
TEST(StringsCommandTest, ReadsBackWithAnIndependentReader)
{
    zktest::TempFolder folder("mkdata-strings");
    const zktest::CommandOutcome outcome = Strings(folder, "RU.txt", kSource);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    const StringTableReadBack read = ReadStringTable(folder / "out/ZEPH_TEXT_RU");
    ASSERT_TRUE(read.ok) << read.error;
    // Compares order as well as content, since both sides are vectors.
    EXPECT_EQ(read.entries, kEntries);

    // The reader itself refuses what is not a table.
    folder.Write("cut", Table({{"KEY", "text"}}).substr(0, 10));
    // 0xE9 alone is "é" in Latin-1 but an incomplete sequence in UTF-8. The cut table above ends
    // three bytes into the text's length: 4 for the key's length, 3 for the key, then 3 of 4.
    folder.Write("latin1", Table({{"KEY", "caf\xE9"}}));
    for (const char* bad : {"cut", "latin1"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ReadStringTable(folder / bad).ok);
    }
}

TEST(StringsCommandTest, RefusesBadInputNamingTheFileAndLineAndWritesNoTable)
{
    struct Case {
        const char* name;
        std::string source;
        const char* message;
    };
    // Line numbers count comments and blank lines; byte positions start at 1 and include the key
    // and the tab. In "A, tab, caf, E9" the bad byte is therefore the sixth. When adding cases,
    // mind that a \x escape swallows the hex digits after it: "\xE9Y" works only because Y is not
    // one.
    const Case cases[] = {
        {"no tab", "A\ta\nB b\n", "FR.txt:2: no tab between the key and the text"},
        {"empty key", "\ttext\n", "FR.txt:1: the key is empty"},
        {"key with a space", "# c\nMY KEY\ttext\n", "FR.txt:2: the key \"MY KEY\" holds a character other than"},
        {"second tab", "A\tone\ttwo\n", "FR.txt:1: a second tab; write \\t"},
        {"unknown escape", "A\tok\n\nB\tbad \\q here\n", "FR.txt:3: unknown escape \\q"},
        {"escaped quote", "A\t\\\"\n", "FR.txt:1: unknown escape \\\""},
        {"lone backslash", "A\tends in \\\n", "FR.txt:1: the line ends in a lone backslash"},
        {"stray continuation byte", "A\t\x80\n", "FR.txt:1: invalid UTF-8 at byte 3 of the line"},
        {"cut sequence", "A\tok\nB\tx\xC3\n", "FR.txt:2: invalid UTF-8 at byte 4 of the line"},
        {"overlong", "A\t\xC0\xAF\n", "FR.txt:1: invalid UTF-8"},
        {"surrogate", "A\t\xED\xA0\x80\n", "FR.txt:1: invalid UTF-8"},
        {"latin-1", "A\tcaf\xE9\n", "FR.txt:1: invalid UTF-8 at byte 6"},
        {"invalid in a key", "K\xE9Y\ttext\n", "FR.txt:1: invalid UTF-8 at byte 2"},
        {"beyond 16 bits", "A\tgo \xF0\x9F\x8F\x81\n", "FR.txt:1: a character beyond U+FFFF at byte 6"},
        {"too long", "A\t" + std::string(8192, 'x') + "\n", "FR.txt:1: the text has 8192 characters, more than 8191"},
        {"duplicate key", "A\tone\nB\ttwo\nA\tthree\n", "FR.txt:3: duplicate key A (first on line 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zktest::TempFolder folder("mkdata-strings");
        const zktest::CommandOutcome outcome = Strings(folder, "FR.txt", c.source);
        // EXPECT rather than ASSERT, so one failing case does not keep the rest from running.
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
        EXPECT_EQ(FilesIn(folder), "./FR.txt\n");
    }
    // The longest text the game takes passes.
    zktest::TempFolder folder("mkdata-strings");
    EXPECT_EQ(Strings(folder, "FR.txt", "A\t" + std::string(8191, 'x') + "\n").exitCode, 0);
}

// A table already in place stays as it was when the new source is refused.
TEST(StringsCommandTest, KeepsTheTableInPlaceOnBadInput)
{
    zktest::TempFolder folder("mkdata-strings");
    ASSERT_EQ(Strings(folder, "DE.txt", "A\tgut\n").exitCode, 0);
    const std::string before = folder.Read("out/ZEPH_TEXT_DE");
    // Makes sure the later comparison is against a real table.
    ASSERT_EQ(before, Table({{"A", "gut"}}));
    // The duplicate comes on the second line, after a valid entry, so a command that wrote entries
    // as it read them would already have touched the table.
    const zktest::CommandOutcome outcome = Strings(folder, "DE.txt", "A\tneu\nA\tdoppelt\n");
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(folder.Read("out/ZEPH_TEXT_DE"), before);
    EXPECT_EQ(FilesIn(folder), "./DE.txt\n./out/ZEPH_TEXT_DE\n");
}

TEST(StringsCommandTest, TakesTheLanguageFromTheSourcesName)
{
    struct Case {
        const char* source;
        const char* message;
    };
    // An unlisted code, a lower-case one, and a longer word that merely begins with a listed code.
    // The first case also fixes the whole list and its order, so it changes whenever a language is
    // added.
    const Case cases[] = {
        {"XX.txt", "XX.txt: name the file after its language (EN, FR, DE, IT, ES, JA, KO, CN, BR, RU), as in FR.txt"},
        {"en.txt", "en.txt: name the file after its language"},
        {"ENGLISH.txt", "ENGLISH.txt: name the file after its language"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        zktest::TempFolder folder("mkdata-strings");
        const zktest::CommandOutcome outcome = Strings(folder, c.source, "A\ta\n");
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
        EXPECT_EQ(FilesIn(folder), std::string("./") + c.source + "\n");
    }
    zktest::TempFolder folder("mkdata-strings");
    // Calls Mkdata directly because Strings() would create the source. IT is an accepted language,
    // which leaves the absent file as the reason for refusal.
    const zktest::CommandOutcome missing =
        Mkdata("strings " + Quoted(folder / "IT.txt") + " " + Quoted(folder / "out"));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("cannot open " + (folder / "IT.txt")), std::string::npos) << missing.output;
}

}  // namespace
