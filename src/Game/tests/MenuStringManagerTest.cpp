/*
 * Checks how menu texts are looked up by key and language: the byte layout of a string table, the
 * change of language, the grouping of numbers, French capitals and the choice of font. The fixture
 * gives the static manager a temporary folder as its data, so a case writes "<name>_<CODE>" files,
 * sets a language, registers a table and reads texts through the returned id. Rewriting a file
 * after it was read shows whether a later call reads it again. Since language and tables persist
 * between calls, many row tables must run in their written order. The table cases need no manager
 * and load cut or malformed bytes straight from memory.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Flash/MenuStringManager.h"
#include "MkdataLists.h"
#include "Modules/SWF/MyHostInterface.h"
#include "SampleData.h"
#include "swfcore/core/HostInterface.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/io/IReadFile.h"
#include "zkf/io/Fs.h"
#include "zktest/ConsoleCapture.h"
#include "zktest/TempFolder.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// A table's bytes as the content tool lays them out.
std::string TableBytes(const Entries& entries)
{
    // An entry is a 32-bit key length, the key, a 32-bit text length, the text and one zero byte.
    // {"A.text", "first"} thus takes 4 + 6 + 4 + 5 + 1 = 20 bytes. There is no header or entry
    // count, so a file may end after any entry and still be whole.
    std::string bytes;
    // Appends four bytes, lowest first, whatever the machine's own byte order: 300 becomes 2C 01
    // 00 00.
    const auto length = [&](size_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes += static_cast<char>((value >> shift) & 0xFF);
        }
    };
    for (const auto& [key, text] : entries) {
        length(key.size());
        bytes += key;
        length(text.size());
        bytes += text;
        // The zero byte is not counted in the text length, so a reader has to step over it to find
        // the next entry.
        bytes += '\0';
    }
    return bytes;
}

// The manager over a folder of string tables, mounted as the game mounts
// its data folder; every case starts without tables or language.
class MenuStringManagerTest : public testing::Test {
protected:
    // `m_files` is built on the address of `m_fs`, which works because `m_fs` is declared, and so
    // constructed, before it.
    MenuStringManagerTest() : m_files(new tessel::io::CFileSystem(&m_fs))
    {
        // The manager is static and would otherwise carry the tables and language of an earlier
        // case into this one.
        MenuStringManager::DestroyInstance();
        EXPECT_TRUE(m_files->addFolderFileArchive(m_folder.Path().c_str()));
        MenuStringManager::SetFileSystem(m_files.get());
        m_folder.MakeDir("sources");
    }
    // Runs before the members are destroyed, so the manager goes while its file system and folder
    // still exist.
    ~MenuStringManagerTest() override { MenuStringManager::DestroyInstance(); }

    // Writes "ZEPH_TEXT_<code>" with the content tool from "KEY<TAB>TEXT"
    // lines.
    void WriteTable(const std::string& code, const std::string& lines)
    {
        // The description lies in "sources", made by the constructor, and the tool's result goes
        // to the folder's root, where the mounted archive finds it. `code` becomes the file's
        // suffix, so it has to be upper case to match the language code.
        const std::string source = "sources/" + code + ".txt";
        m_folder.Write(source, lines);
        RunMkdata("strings '" + (m_folder / source) + "' '" + m_folder.Path() + "'");
    }

    // The kit's tables, "ZEPH_TEXT_EN", "_FR", "_DE" and "_RU", with the rest
    // of the sample data.
    void WriteKit() { zkgametest::SampleData::CopyTo(m_folder); }

    // Returning a std::string makes the expectations compare characters rather than pointers.
    static std::string Text(const char* key, int32_t table) { return MenuStringManager::GetString(key, table); }

    // Declaration order matters here: destruction runs in reverse, so the file system is released
    // before `m_fs`, and the folder is removed last.
    zktest::TempFolder m_folder{"menu-strings"};
    zkf::Fs m_fs;
    boost::intrusive_ptr<tessel::io::CFileSystem> m_files;
};

// The changed French table below holds the first key alone, so the second key tells a real reload
// from a leftover text.
constexpr const char* kDecoration = "MENU_HUD.EDT_Decoration.text";
constexpr const char* kHairpin = "ELEMENTS.TRK_HAIRPIN_POS.text";

TEST_F(MenuStringManagerTest, TheKitsTablesFollowTheLanguage)
{
    WriteKit();
    MenuStringManager::SetLanguage("en");
    EXPECT_EQ(MenuStringManager::GetLanguage(), "EN");
    // The id comes from the name's bytes, one less than their sum, and does not depend on the
    // language. The same id therefore serves every row below.
    const int32_t table = MenuStringManager::RegisterTable("ZEPH_TEXT", 778);
    // The bytes of "ZEPH_TEXT" sum to 731.
    EXPECT_EQ(table, 730);
    ASSERT_NE(MenuStringManager::GetTable(table), nullptr);
    // The entry count is the number stated at registration; the loaded count is what the file
    // really gave.
    EXPECT_EQ(MenuStringManager::GetTable(table)->GetEntryCount(), 778);
    EXPECT_GT(MenuStringManager::GetTable(table)->GetLoadedCount(), 100u);
    EXPECT_EQ(Text(kDecoration, table), "Decoration");

    // Kept so that rows without the change can put the real French table back.
    const std::string french = m_folder.Read("ZEPH_TEXT_FR");
    const struct {
        const char* code;
        const char* current;
        const char* decoration;
        const char* hairpin;
        // Replaces the French table before the call, so a reload shows.
        bool frenchChanged;
    } rows[] = {
        // Capitals lose their accents in French; lower-case letters keep them.
        {"fr", "FR", "DECORATION", "Epingle à droite", false},
        // The same code reads nothing: the changed file is not seen.
        {"FR", "FR", "DECORATION", "Epingle à droite", true},
        {"TK", "FR", "DECORATION", "Epingle à droite", true},
        {"", "FR", "DECORATION", "Epingle à droite", true},
        {"fra", "FR", "DECORATION", "Epingle à droite", true},
        {"de", "DE", "Dekoration", "Haarnadel rechts", true},
        // The changed French file is read when French comes back.
        {"Fr", "FR", "CHANGED", "error", true},
        {"ru", "RU", "Украшение", "Шпилька направо", false},
        // No Italian table: the previous language's texts under Italian's code.
        {"it", "IT", "Украшение", "Шпилька направо", false},
        {"de", "DE", "Dekoration", "Haarnadel rechts", false},
        {"IT", "IT", "Dekoration", "Haarnadel rechts", false},
        {"EN", "EN", "Decoration", "Right Hairpin", false},
    };
    // Each row starts from the language the row before it left. "TK", "" and "fra" are refused and
    // leave FR in place, while "it" is accepted without a file: it shows Russian texts after "ru"
    // and German ones after "de".
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        // Written before the call, so the texts afterwards tell whether the call read the file. On
        // the second row the code is already FR, and "DECORATION" rather than "CHANGED" shows that
        // nothing was read.
        m_folder.Write("ZEPH_TEXT_FR", row.frenchChanged ? TableBytes({{kDecoration, "CHANGED"}}) : french);
        MenuStringManager::SetLanguage(row.code);
        EXPECT_EQ(MenuStringManager::GetLanguage(), row.current);
        EXPECT_EQ(Text(kDecoration, table), row.decoration);
        EXPECT_EQ(Text(kHairpin, table), row.hairpin);
        // Holds even after the one-entry French table: a reload does not alter the stated count.
        EXPECT_EQ(MenuStringManager::GetTable(table)->GetEntryCount(), 778);
    }
}

TEST_F(MenuStringManagerTest, AbsentKeysTablesAndFilesAnswerError)
{
    // No table is registered yet, so even the id that "ZEPH_TEXT" will get answers "error", as
    // does a null key.
    EXPECT_EQ(Text(kDecoration, 730), "error");
    EXPECT_EQ(Text(nullptr, 730), "error");
    // The second line has a key but no text. Such an entry exists and answers "", which keeps it
    // distinct from an absent key.
    WriteTable("EN", std::string(kDecoration) + "\tDecoration\nMENU.Empty.text\t\n");
    MenuStringManager::SetLanguage("EN");
    const int32_t table = MenuStringManager::RegisterTable("ZEPH_TEXT", 778);
    EXPECT_EQ(Text(kDecoration, table), "Decoration");
    EXPECT_EQ(Text("MENU.Empty.text", table), "");
    // Keys match whole: neither a leading part of a key nor one with a trailing space is found.
    EXPECT_EQ(Text("MENU_HUD.EDT_Decoration", table), "error");
    EXPECT_EQ(Text("MENU_HUD.EDT_Decoration.text ", table), "error");
    EXPECT_EQ(Text("", table), "error");
    EXPECT_EQ(Text(kDecoration, table + 1), "error");

    // A table without a file in its language is empty.
    zktest::ConsoleCapture console;
    // Registration reads the file at once when a language is set, so the console capture has to be
    // open before this call.
    const int32_t other = MenuStringManager::RegisterTable("OTHER_TEXT", 10);
    EXPECT_EQ(Text(kDecoration, other), "error");
    EXPECT_TRUE(console.Has("Strings: no table OTHER_TEXT_EN")) << console.text;
}

TEST_F(MenuStringManagerTest, ANameRegisteredTwiceReadsNoFile)
{
    WriteTable("EN", std::string(kDecoration) + "\tDecoration\n");
    MenuStringManager::SetLanguage("en");
    const int32_t table = MenuStringManager::RegisterTable("ZEPH_TEXT", 778);
    // From here on, any further read of the file would show "CHANGED".
    m_folder.Write("ZEPH_TEXT_EN", TableBytes({{kDecoration, "CHANGED"}}));
    // The second registration's count of 5 is ignored, and the table keeps its 778.
    EXPECT_EQ(MenuStringManager::RegisterTable("ZEPH_TEXT", 5), table);
    EXPECT_EQ(Text(kDecoration, table), "Decoration");
    EXPECT_EQ(MenuStringManager::GetTable(table)->GetEntryCount(), 778);
    // Another name with the same byte sum shares the id and the first table.
    EXPECT_EQ(MenuStringManager::RegisterTable("ZEPH_TXET", 1), table);
    EXPECT_EQ(Text(kDecoration, table), "Decoration");
    // The start-up's names: the table is read once registered.
    EXPECT_EQ(MenuStringManager::GetInstance()->CreateTable("ZEPH_TEXT", 778), table);
    // Succeeds without reading the changed file again, as the next expectation shows.
    EXPECT_TRUE(MenuStringManager::GetInstance()->LoadStrings(778));
    EXPECT_EQ(Text(kDecoration, table), "Decoration");
}

TEST_F(MenuStringManagerTest, TheStatedCountLimitsTheEntriesRead)
{
    WriteTable("EN", "A.text\tfirst\nB.text\tsecond\nC.text\tthird\nA.text2\tagain\n");
    MenuStringManager::SetLanguage("EN");
    // Entries are taken in file order until the count is reached, so with 2 the third and fourth
    // lines are not loaded.
    const int32_t table = MenuStringManager::RegisterTable("ZEPH_TEXT", 2);
    EXPECT_EQ(MenuStringManager::GetTable(table)->GetLoadedCount(), 2u);
    EXPECT_EQ(Text("B.text", table), "second");
    EXPECT_EQ(Text("C.text", table), "error");
}

TEST_F(MenuStringManagerTest, NumbersAreGroupedByLanguage)
{
    // Commas serve EN, KO, JA and CN, dots DE, IT and BR, spaces FR, RU and ES. French and Spanish
    // leave four digits whole: ES shows 9999 as "9999" but 10000 as "10 000". The order counts:
    // the rows with no language must come first, and "XX" shows the comma left by the "EN" row
    // before it.
    const struct {
        const char* language;
        int64_t value;
        const char* shown;
    } rows[] = {
        // Before any language: no grouping.
        {"", 999, "999"},
        {"", 1500, "1500"},
        {"", 2500000, "2500000"},
        {"EN", 999, "999"},
        {"FR", 999, "999"},
        {"DE", 999, "999"},
        {"IT", 999, "999"},
        {"ES", 999, "999"},
        {"JA", 999, "999"},
        {"KO", 999, "999"},
        {"CN", 999, "999"},
        {"BR", 999, "999"},
        {"RU", 999, "999"},
        {"EN", 1500, "1,500"},
        {"DE", 1500, "1.500"},
        {"FR", 1500, "1500"},
        {"RU", 25000, "25 000"},
        {"KO", 2500000, "2,500,000"},
        {"IT", 2500000, "2.500.000"},
        {"EN", 1000, "1,000"},
        {"JA", 1000000, "1,000,000"},
        {"CN", 999999, "999,999"},
        {"BR", 1000, "1.000"},
        {"ES", 9999, "9999"},
        {"ES", 10000, "10 000"},
        {"FR", 1000000, "1 000 000"},
        // Two separators at most.
        {"EN", 1234567890, "1234,567,890"},
        // Negative values stay as they are.
        {"EN", -5000, "-5000"},
        {"DE", -2500000, "-2500000"},
        {"EN", 0, "0"},
        // An unknown code keeps the grouping it found.
        {"XX", 1500, "1,500"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.language) + " " + std::to_string(row.value));
        MenuStringManager::SetLanguage(row.language);
        // Filled beforehand to show that the call replaces the string instead of appending to it.
        std::string out = "left over";
        MenuStringManager::FormatNumber(out, row.value);
        EXPECT_EQ(out, row.shown);
        EXPECT_EQ(MenuStringManager::FormatNumber(row.value), row.shown);
    }
}

TEST(MenuStringFrenchCapitalsTest, AccentedCapitalsBecomePlainLettersAndOtherBytesStay)
{
    // Each "É" is two bytes in UTF-8, so this is 20000 bytes that shrink to 10000.
    const std::string longCapitals = [] {
        std::string text;
        for (int i = 0; i < 10000; ++i) {
            text += "É";
        }
        return text;
    }();
    // A lone C3 is copied, and the byte after it is looked at afresh: in C3 C3 89 the first C3
    // stays and the remaining pair becomes "E". The row with an embedded zero gives its length
    // explicitly, and its four bytes become three, so a zero does not end the text.
    const struct {
        std::string text;
        std::string shown;
    } rows[] = {
        {"", ""},
        {"ÉTAPE SUIVANTE", "ETAPE SUIVANTE"},
        {"étape suivante", "étape suivante"},
        {"À Â Ç È É Ê Ë Î Ï Ô Ù Û", "A A C E E E E I I O U U"},
        // Capitals the rule does not list, and lower-case letters.
        {"Ä Ö Ü Ñ Œ Ÿ Á Í Ó Ú", "Ä Ö Ü Ñ Œ Ÿ Á Í Ó Ú"},
        {"à â ç è é ê ë î ï ô ù û", "à â ç è é ê ë î ï ô ù û"},
        // A three-byte character and what follows it.
        {"ÉTAPE… SUIVANTE", "ETAPE… SUIVANTE"},
        // A four-byte character keeps the rest of the text.
        {"\xF0\x9F\x8F\x81 ÉCURIE", "\xF0\x9F\x8F\x81 ECURIE"},
        // Bytes that start nothing are copied as they are.
        {"\x80\xFF\xC3 Été \xC3", "\x80\xFF\xC3 Eté \xC3"},
        {"\xC3\xC3\x89",
         "\xC3"
         "E"},
        {std::string("A\0É", 4), std::string("A\0E", 3)},
        // No length limit.
        {longCapitals, std::string(10000, 'E')},
    };
    for (const auto& row : rows) {
        // The long row would flood the trace; 40 bytes are 20 of its letters.
        SCOPED_TRACE(row.text.substr(0, 40));
        // The conversion works in place, so it needs a writable copy of the row.
        std::string text = row.text;
        // The return value is the new length. The string itself is not resized, and bytes past
        // that length are no part of the result.
        const size_t length = MenuStringManager::DropCapitalAccents(text.data(), text.size());
        EXPECT_LE(length, row.text.size());
        EXPECT_EQ(text.substr(0, length), row.shown);
    }
}

TEST_F(MenuStringManagerTest, FrenchTextsShowPlainCapitalsOnceAndWhole)
{
    // Holds 9000 bytes despite its name. With the final "É" the text is 9002 bytes in the file and
    // 9001 when shown.
    const std::string long8192(9000, 'x');
    m_folder.Write("ZEPH_TEXT_FR", TableBytes({{"STEP", "ÉTAPE SUIVANTE…"},
                                               {"LOWER", "étape"},
                                               {"FLAG", "\xF0\x9F\x8F\x81 ÉCURIE"},
                                               {"STRAY",
                                                "A\x80\xFF"
                                                "B"},
                                               {"LONG", long8192 + "É"}}));
    m_folder.Write("ZEPH_TEXT_EN", TableBytes({{"STEP", "ÉTAPE"}}));
    MenuStringManager::SetLanguage("FR");
    const int32_t table = MenuStringManager::RegisterTable("ZEPH_TEXT", 778);
    // The second pass reads the same texts again, which must neither convert them twice nor
    // shorten them further.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(Text("STEP", table), "ETAPE SUIVANTE…");
        EXPECT_EQ(Text("LOWER", table), "étape");
        EXPECT_EQ(Text("FLAG", table), "\xF0\x9F\x8F\x81 ECURIE");
        EXPECT_EQ(Text("STRAY", table),
                  "A\x80\xFF"
                  "B");
        EXPECT_EQ(Text("LONG", table), long8192 + "E");
    }
    // Other languages show the capitals as written.
    MenuStringManager::SetLanguage("EN");
    EXPECT_EQ(Text("STEP", table), "ÉTAPE");
}

// Every cut of a three-entry table keeps the entries that end before it.
TEST(MenuStringTableTest, ACutTableKeepsItsCompleteEntries)
{
    const Entries entries = {{"A.text", "first"}, {"BB.text", "second é"}, {"C.text", ""}};
    const std::string whole = TableBytes(entries);
    std::vector<size_t> ends;
    // Sizes of the first one, two and three entries: 20, 45 and 60 bytes, the "é" counting as two.
    for (size_t i = 1; i <= entries.size(); ++i) {
        ends.push_back(TableBytes(Entries(entries.begin(), entries.begin() + static_cast<long>(i))).size());
    }
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        size_t complete = 0;
        // Counts the entries that end at or before the cut: a cut at 44 leaves one, a cut at 45
        // leaves two.
        while (complete < ends.size() && ends[complete] <= cut) {
            ++complete;
        }
        const std::string bytes = whole.substr(0, cut);
        boost::intrusive_ptr<tessel::io::IReadFile> file =
            tessel::io::createMemoryReadFile(bytes.data(), static_cast<int32_t>(bytes.size()), "cut", false);
        MenuStringTable table;
        std::string problem;
        // A cut at an entry's end looks like a shorter but whole table, so loading succeeds
        // without a problem text; so does an empty file. At 21 bytes loading fails, yet "A.text"
        // stays usable.
        const bool atABoundary = cut == 0 || (complete > 0 && cut == ends[complete - 1]);
        EXPECT_EQ(table.Load(file.get(), 778, &problem), atABoundary);
        EXPECT_EQ(problem.empty(), atABoundary);
        EXPECT_EQ(table.GetLoadedCount(), complete);
        EXPECT_EQ(table.GetEntryCount(), 778);
        for (size_t i = 0; i < entries.size(); ++i) {
            // An entry's index is its position in the file, and -1 stands for a key that was not
            // loaded.
            EXPECT_EQ(table.Find(entries[i].first), i < complete ? static_cast<int32_t>(i) : -1);
        }
        if (complete > 1) {
            EXPECT_STREQ(table.GetText(1, false), "second é");
        }
    }
}

TEST(MenuStringTableTest, HostileLengthsAndCountsAllocateNothingHuge)
{
    const std::string first = TableBytes({{"A.text", "first"}});
    // Each row begins with one whole entry, and that entry alone must survive. The lengths range
    // from FF FF FF FF, which is -1 if read as signed, to a 4 with only three bytes behind it. The
    // "no separator" row takes 10 of an entry's 11 bytes, so just the closing zero is absent. The
    // last row is whole, but states a count far beyond its 20 bytes.
    const struct {
        const char* what;
        std::string bytes;
        int32_t count;
    } rows[] = {
        {"key length past the end", first + std::string("\xFF\xFF\xFF\xFF", 4) + "key", 778},
        {"key length just past the end", first + std::string("\x04\0\0\0", 4) + "key", 778},
        {"text length past the end",
         first + std::string("\x01\0\0\0", 4) + "K" + std::string("\xFF\xFF\xFF\x7F", 4) + "text", 778},
        {"a length cut short", first + std::string("\x01\0", 2), 778},
        {"no separator", first + TableBytes({{"B", "b"}}).substr(0, 10), 778},
        {"the largest count", first, INT32_MAX},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        boost::intrusive_ptr<tessel::io::IReadFile> file = tessel::io::createMemoryReadFile(
            row.bytes.data(), static_cast<int32_t>(row.bytes.size()), "hostile", false);
        MenuStringTable table;
        table.Load(file.get(), row.count);
        EXPECT_EQ(table.GetLoadedCount(), 1u);
        EXPECT_STREQ(table.GetText(table.Find("A.text"), false), "first");
    }
    // A negative count reads nothing.
    boost::intrusive_ptr<tessel::io::IReadFile> file =
        tessel::io::createMemoryReadFile(first.data(), static_cast<int32_t>(first.size()), "negative", false);
    MenuStringTable table;
    // Counts as success, and the entry count becomes 0 rather than -3.
    EXPECT_TRUE(table.Load(file.get(), -3));
    EXPECT_EQ(table.GetLoadedCount(), 0u);
    EXPECT_EQ(table.GetEntryCount(), 0);
}

TEST_F(MenuStringManagerTest, ACutTableIsReportedAndKeepsItsCompleteEntries)
{
    // The first entry takes 20 bytes, so the cut at 30 falls after the second entry's key length
    // and six-byte key, before its text length. The message numbers entries from 1, hence "entry
    // 2".
    m_folder.Write("ZEPH_TEXT_EN", TableBytes({{"A.text", "first"}, {"B.text", "second"}}).substr(0, 30));
    zktest::ConsoleCapture console;
    MenuStringManager::SetLanguage("EN");
    const int32_t table = MenuStringManager::RegisterTable("ZEPH_TEXT", 778);
    EXPECT_EQ(Text("A.text", table), "first");
    EXPECT_EQ(Text("B.text", table), "error");
    EXPECT_TRUE(console.Has("Strings: ZEPH_TEXT_EN is cut short in entry 2")) << console.text;
}

// The host serves device fonts by the menus' language, which the manager
// keeps upper case whatever case the settings give.
TEST_F(MenuStringManagerTest, TheHostsFontFollowsTheUpperCaseCode)
{
    // The files hold no real font data: only the path that the host reports is checked.
    m_folder.Write("NanumGothicB.ttf", "font");
    m_folder.Write("RodinCattleyaPro-EB.ttf", "font");
    m_folder.Write("ConsolaMono.ttf", "font");
    m_folder.Write("wqymicroheiI.ttf", "font");
    m_folder.Write("Verdana.ttf", "font");
    const std::filesystem::path previous = std::filesystem::current_path();
    // The expected paths are bare file names, which resolve against the working directory.
    std::filesystem::current_path(m_folder.Path());
    // The requested font is Verdana in every row, so the differing files come from the language
    // together with the bold and italic flags.
    const struct {
        const char* code;
        bool bold;
        bool italic;
        const char* file;
    } rows[] = {
        {"ko", true, false, "NanumGothicB.ttf"}, {"ja", false, false, "RodinCattleyaPro-EB.ttf"},
        {"ru", false, false, "ConsolaMono.ttf"}, {"cn", false, true, "wqymicroheiI.ttf"},
        {"fr", false, false, "Verdana.ttf"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        MenuStringManager::SetLanguage(row.code);
        swfcore::FontDescription font;
        font.name = "Verdana";
        font.bold = row.bold;
        font.italic = row.italic;
        swfcore::FontFileInfo found;
        MyHostInterface host;
        EXPECT_TRUE(host.findFontFile(font, found));
        EXPECT_EQ(std::string(found.path.c_str()), row.file);
    }
    // The working directory belongs to the whole process, so it is put back for later cases and
    // before the folder is removed. The loop uses EXPECT rather than ASSERT, so a failed row still
    // reaches this line.
    std::filesystem::current_path(previous);
}

}  // namespace

// Names kept as keys read as their text once the game's table holds them,
// and as the key itself before that or when it does not.
TEST_F(MenuStringManagerTest, GameTextsFallBackToTheirKeys)
{
    constexpr const char* kKorvale = "ELEMENTS.KORVALE.text";
    constexpr const char* kUnknown = "ELEMENTS.NO_SUCH_VEHICLE.text";
    // No table is registered yet, so the key comes back, where GetString would answer "error".
    EXPECT_EQ(MenuStringManager::GetGameText(kKorvale), kKorvale);
    WriteKit();
    MenuStringManager::SetLanguage("en");
    // GetGameText takes no table id, so the table has to be registered under the manager's own
    // name for it.
    MenuStringManager::RegisterTable(MenuStringManager::kGameTable, 778);
    EXPECT_EQ(MenuStringManager::GetGameText(kKorvale), "Korvale");
    // The table is loaded now but lacks this key, which gives the same fallback as having no
    // table. The empty key also comes back as itself.
    EXPECT_EQ(MenuStringManager::GetGameText(kUnknown), kUnknown);
    EXPECT_EQ(MenuStringManager::GetGameText(""), "");
}
