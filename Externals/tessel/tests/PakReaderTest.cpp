/*
 * Builds small PAK archives in memory and checks what CPakReader makes of them, from name lookup
 * to damaged directories. buildPak turns a list of entries into bytes, a test may then overwrite
 * header or directory fields in those bytes, and openPak wraps the result as a memory file and
 * hands it to a new reader. readEntry goes from a name through the reader to the entry's content,
 * so most lookup checks compare plain strings. The tests share nothing but the constant entry
 * list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ArchiveFixtures.h"
#include "RecordingLogger.h"
#include "tessel/io/CPakReader.h"

namespace {

using boost::intrusive_ptr;
using tessel::s32;
using tessel::u32;
using tessel::io::CPakReader;
using tessel::io::IReadFile;
using tesseltest::memoryFile;
using tesseltest::putU32;
using tesseltest::readRest;

struct PakEntry {
    std::string name;  // up to 56 bytes
    std::string data;
};

// A PAK archive: header, the entries' data, then the directory.
std::string buildPak(const std::vector<PakEntry>& entries, const char* tag = "PACK")
{
    // The header takes 12 bytes: the tag at 0, the directory's offset at 4 and its length in bytes
    // at 8.
    std::string bytes(12, '\0');
    bytes.replace(0, 4, tag, 4);
    std::vector<u32> offsets;
    for (const PakEntry& entry : entries) {
        offsets.push_back(static_cast<u32>(bytes.size()));
        bytes += entry.data;
    }
    const u32 directoryOffset = static_cast<u32>(bytes.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        // A record is 56 name bytes padded with zeros, then the data offset at 56 and the data
        // length at 60. A name longer than 56 bytes would run into those two fields.
        std::string record(64, '\0');
        record.replace(0, entries[i].name.size(), entries[i].name);
        putU32(record, 56, offsets[i]);
        putU32(record, 60, static_cast<u32>(entries[i].data.size()));
        bytes += record;
    }
    // The header is completed last, because the directory's place is known only once the data is
    // laid down. For kEntries the data is 9 + 3 + 11 bytes, so the directory starts at 12 + 23 =
    // 35 and is 3 * 64 = 192 bytes long.
    putU32(bytes, 4, directoryOffset);
    putU32(bytes, 8, static_cast<u32>(entries.size() * 64));
    return bytes;
}

const std::vector<PakEntry> kEntries = {
    {"Data/Tex/a.png", "a picture"},
    {"b.txt", "bee"},
    {"Sounds/Engine/idle.wav", "vroom vroom"},
};

intrusive_ptr<CPakReader> openPak(const std::string& bytes, bool ignoreCase = true, bool ignorePaths = true)
{
    return new CPakReader(memoryFile(bytes, "game.pak"), ignoreCase, ignorePaths);
}

std::string readEntry(CPakReader& reader, const char* name)
{
    intrusive_ptr<IReadFile> file = reader.createAndOpenFile(name);
    // The marker keeps an entry that is not found apart from one that is found but empty.
    return file ? readRest(*file) : std::string("<null>");
}

TEST(PakReaderTest, LookupsFollowTheCaseAndPathOptions)
{
    const std::string bytes = buildPak(kEntries);
    intrusive_ptr<CPakReader> both = openPak(bytes);
    EXPECT_EQ(readEntry(*both, "A.PNG"), "a picture");
    // With paths ignored the directory part of the request is dropped, so a directory the archive
    // does not have still leads to a.png. The backslash counts as a separator here.
    EXPECT_EQ(readEntry(*both, "other\\A.png"), "a picture");
    EXPECT_EQ(readEntry(*both, "b.txt"), "bee");
    EXPECT_EQ(both->getFileInfo(both->findFile("a.png"))->pakFileName, "data/tex/a.png");
    EXPECT_EQ(both->getFileInfo(both->findFile("a.png"))->path, "data/tex/");

    intrusive_ptr<CPakReader> withPaths = openPak(bytes, true, false);
    // Once paths count, the bare file name no longer matches the stored data/tex/a.png.
    EXPECT_EQ(withPaths->findFile("a.png"), -1);
    EXPECT_EQ(readEntry(*withPaths, "Data/Tex/A.png"), "a picture");

    intrusive_ptr<CPakReader> exact = openPak(bytes, false, false);
    EXPECT_EQ(exact->findFile("data/tex/a.png"), -1);
    EXPECT_EQ(readEntry(*exact, "Sounds/Engine/idle.wav"), "vroom vroom");
    EXPECT_FALSE(exact->createAndOpenFile("missing"));
}

TEST(PakReaderTest, EntriesAreSortedAndOpenAsWindows)
{
    intrusive_ptr<CPakReader> reader = openPak(buildPak(kEntries));
    ASSERT_EQ(reader->getFileCount(), 3u);
    EXPECT_EQ(reader->getFileInfo(0)->lookupName, "a.png");
    EXPECT_EQ(reader->getFileInfo(1)->lookupName, "b.txt");
    EXPECT_EQ(reader->getFileInfo(2)->lookupName, "idle.wav");
    EXPECT_EQ(reader->getFileInfo(3), nullptr);
    EXPECT_FALSE(reader->openFile(3));
    EXPECT_FALSE(reader->openFile(-1));

    // Index 2 is the sorted position, idle.wav, whose 11 bytes are "vroom vroom". The size is that
    // of the entry, not of the archive around it.
    intrusive_ptr<IReadFile> file = reader->openFile(2);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->getSize(), 11);
    EXPECT_FALSE(file->isMemoryFile());
    EXPECT_EQ(std::string(file->getFileName()), "idle.wav");
    EXPECT_EQ(std::string(reader->getArchiveFile()->getFileName()), "game.pak");
}

TEST(PakReaderTest, NamesFillingAllFiftySixBytesKeepEveryByte)
{
    // 7 + 49 = 56 bytes fill the name field with no terminating zero, so the reader has to stop at
    // the field's width.
    const std::string longName = "folder/" + std::string(49, 'x');
    ASSERT_EQ(longName.size(), 56u);
    intrusive_ptr<CPakReader> reader = openPak(buildPak({{longName, "full"}}), false, false);
    EXPECT_EQ(readEntry(*reader, longName.c_str()), "full");
}

TEST(PakReaderTest, DirectoryLengthCountsWholeRecordsOnly)
{
    std::string bytes = buildPak(kEntries);
    // 100 bytes hold one record of 64 and a rest of 36, and the rest is not taken as an entry.
    putU32(bytes, 8, 100);
    EXPECT_EQ(openPak(bytes)->getFileCount(), 1u);
}

TEST(PakReaderTest, AnotherTagGivesAnEmptyReader)
{
    struct Case {
        const char* tag;
        u32 count;
    };
    // The tag counts when its first byte is 'P' or its second is 'A'.
    const Case cases[] = {{"PACK", 3}, {"Pxxx", 3}, {"xAxx", 3}, {"ZIPS", 0}};
    for (const Case& c : cases) {
        intrusive_ptr<CPakReader> reader = openPak(buildPak(kEntries, c.tag));
        EXPECT_EQ(reader->getFileCount(), c.count) << c.tag;
    }
    EXPECT_FALSE(openPak(buildPak(kEntries, "ZIPS"))->createAndOpenFile("b.txt"));
}

TEST(PakReaderTest, HostileDirectoriesAndEntriesAreBoundedByTheFile)
{
    struct Case {
        const char* name;
        void (*apply)(std::string& bytes);
        u32 entriesLeft;
        const char* message;  // null: none
    };
    // The intact archive has 227 bytes with its directory at 35. Cutting 10 bytes leaves 182 of
    // the directory's 192, which is two whole records. In the last two cases size - 64 + 60 is the
    // length field of the last record and size - 128 + 56 the offset field of the middle one, so
    // one entry is lost and two stay.
    const Case cases[] = {
        {"short header", [](std::string& b) { b.resize(8); }, 0, "PAK archive too short for its header"},
        {"huge directory length", [](std::string& b) { putU32(b, 8, 0xFFFFFFC0u); }, 3,
         "PAK directory runs past the end of the archive"},
        {"directory offset beyond file", [](std::string& b) { putU32(b, 4, 0x7FFFFFF0u); }, 0,
         "PAK directory runs past the end of the archive"},
        {"truncated directory", [](std::string& b) { b.resize(b.size() - 10); }, 2,
         "PAK directory runs past the end of the archive"},
        {"data beyond file", [](std::string& b) { putU32(b, b.size() - 64 + 60, 0x10000); }, 2,
         "PAK entry data lies outside the archive"},
        {"offset beyond file", [](std::string& b) { putU32(b, b.size() - 128 + 56, 0xFFFFFFF0u); }, 2,
         "PAK entry data lies outside the archive"},
    };
    for (const Case& c : cases) {
        std::string bytes = buildPak(kEntries);
        c.apply(bytes);
        // The logger has to be in place before openPak, since the messages come while the reader
        // is being built. A new one for each case makes front() that case's first message.
        tesseltest::RecordingLogger log;
        intrusive_ptr<CPakReader> reader = openPak(bytes);
        EXPECT_EQ(reader->getFileCount(), c.entriesLeft) << c.name;
        if (c.message) {
            ASSERT_FALSE(log.messages.empty()) << c.name;
            EXPECT_EQ(log.messages.front().text, c.message) << c.name;
            EXPECT_EQ(log.messages.front().level, tessel::ELL_ERROR) << c.name;
        }
        // The entries that survive must still be fully readable, so the bytes read are compared
        // with the length the directory gives.
        for (u32 i = 0; i < reader->getFileCount(); ++i) {
            intrusive_ptr<IReadFile> file = reader->openFile(static_cast<s32>(i));
            ASSERT_TRUE(file) << c.name;
            EXPECT_EQ(static_cast<s32>(readRest(*file).size()), reader->getFileInfo(static_cast<s32>(i))->length);
        }
    }
}

TEST(PakReaderTest, WithoutAnArchiveTheReaderIsEmpty)
{
    intrusive_ptr<CPakReader> reader(new CPakReader(nullptr, true, true));
    EXPECT_EQ(reader->getFileCount(), 0u);
    EXPECT_FALSE(reader->createAndOpenFile("b.txt"));
}

}  // namespace
