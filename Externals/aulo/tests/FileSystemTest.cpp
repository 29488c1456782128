/*
 * Checks how names become open files, through base paths, mounted archives and the disk, and how
 * reading and seeking behave at the edges of archive members, memory buffers and C files. The file
 * system tests work on the one shared object from GetFileSystem, which is destroyed after each
 * test. The seek tables run their rows on a single file or cursor, so a row starts from the
 * position the row before it left, and reordering them changes the expected results.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "AuloFixtures.h"
#include "aulo/core/Memory.h"
#include "aulo/io/ArchiveMemberFile.h"
#include "aulo/io/FileInterface.h"
#include "aulo/io/FileSystemInterface.h"
#include "aulo/io/StreamCFile.h"
#include "aulo/io/StreamCursorInterface.h"
#include "aulo/io/StreamMemoryBuffer.h"
#include "zktest/ConsoleCapture.h"
#include "zktest/TempFolder.h"

namespace {

using aulotest::Fixture;

// Shared base for the file and stream tests, with a helper that reads a file object to its end.
class FileSystemTest : public ::testing::Test {
protected:
    // Drops the base paths and archives a test left behind. The next GetFileSystem then starts
    // with an empty base path stack, which BasePathsAndOpenModes relies on in its first check.
    void TearDown() override { aulo::DestroyFileSystem(); }

    // The whole content of a file object.
    static std::string Slurp(aulo::FileInterface* file)
    {
        std::string bytes;
        char buffer[64];
        int64_t read;
        // With an element size of 1 the result is a byte count: a 100-byte file gives 64, then 36,
        // then 0. A negative result ends the loop too. The caller still has to close the file.
        while ((read = file->Read(buffer, 1, sizeof(buffer))) > 0) {
            bytes.append(buffer, static_cast<size_t>(read));
        }
        return bytes;
    }
};

TEST_F(FileSystemTest, BasePathsAndOpenModes)
{
    aulo::FileSystemInterface* fileSystem = aulo::GetFileSystem();
    ASSERT_NE(fileSystem, nullptr);
    EXPECT_EQ(fileSystem->PopBasePath(), -1);
    EXPECT_EQ(fileSystem->PushBasePath(nullptr), -1);
    EXPECT_EQ(fileSystem->PushBasePath("a/"), 0);
    EXPECT_EQ(fileSystem->PushBasePath("b/"), 0);
    // A pop answers how many paths remain, or -1 when there was nothing to pop. The 1 here also
    // proves that the null path above was refused and not pushed.
    EXPECT_EQ(fileSystem->PopBasePath(), 1);
    EXPECT_EQ(fileSystem->PopBasePath(), 0);
    EXPECT_EQ(fileSystem->PopBasePath(), -1);

    const std::string path = Fixture("stored.zip");
    for (const int mode : {-1, 12, 100}) {
        EXPECT_EQ(fileSystem->OpenFile(path.c_str(), mode), nullptr) << mode;
    }
    for (const int mode : {0, 6}) {
        aulo::FileInterface* file = fileSystem->OpenFile(path.c_str(), mode);
        ASSERT_NE(file, nullptr) << mode;
        // No archive is mounted in this test, so the zip opens as a plain file on disk. 461 is the
        // size of the fixture itself and must follow it if it is ever rebuilt.
        EXPECT_FALSE(file->IsArchiveMember());
        EXPECT_EQ(file->QuerySize(), 461);
        EXPECT_EQ(fileSystem->CloseFile(file), 0);
    }
    EXPECT_EQ(fileSystem->CloseFile(nullptr), -1);
    EXPECT_EQ(fileSystem->OpenFile(nullptr, 6), nullptr);
}

TEST_F(FileSystemTest, NamesAreLookedUpBelowTheBasePathInArchivesThenOnDisk)
{
    zktest::TempFolder folder("aulo-fs");
    folder.MakeDir("sounds");
    folder.Write("sounds/coin.raw", "disk coin");
    folder.Write("sounds/only-disk.txt", "on disk");
    // The package's names are relative, as the game mounts it.
    const std::filesystem::path previous = std::filesystem::current_path();
    // The working directory belongs to the whole process, so it is put back at the end of the
    // test, before the temporary folder goes out of scope.
    std::filesystem::current_path(folder.Path());

    std::string engine;
    // The archived Engine.wav holds the bytes 0 to 99. The string is built byte by byte because it
    // begins with a zero, where a C string literal would end.
    for (int i = 0; i < 100; ++i) {
        engine += static_cast<char>(i);
    }
    struct Case {
        bool archivesFirst;
        const char* name;
        std::string expected;  // "-": nothing opens
        bool member;
    };
    // coin.raw exists in both places, so the flag decides which one opens. The other two names
    // that open exist in one place only and are found there although the other place is searched
    // first.
    const Case cases[] = {
        {true, "coin.raw", "coin!coin!coin!coin!", true},
        {true, "only-disk.txt", "on disk", false},
        {false, "coin.raw", "disk coin", false},
        {false, "Engine.wav", engine, true},
        {true, "missing.raw", "-", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.archivesFirst << " " << c.name);
        aulo::FileSystemInterface* fileSystem = aulo::GetFileSystem();
        ASSERT_EQ(fileSystem->SetArchive(Fixture("stored.zip").c_str(), true, false, c.archivesFirst), 0);
        // Pushed and popped once per row. The pop must answer 0, which shows that the stack does
        // not grow from row to row.
        ASSERT_EQ(fileSystem->PushBasePath("sounds/"), 0);
        aulo::FileInterface* file = fileSystem->OpenFile(c.name, 6);
        if (c.expected == "-") {
            EXPECT_EQ(file, nullptr);
        } else {
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(file->IsArchiveMember(), c.member);
            EXPECT_EQ(Slurp(file), c.expected);
            fileSystem->CloseFile(file);
        }
        EXPECT_EQ(fileSystem->PopBasePath(), 0);
    }
    // "sounds/Engine.WAV" is in the archive, but folded and without the base path.
    aulo::FileSystemInterface* fileSystem = aulo::GetFileSystem();
    // The archive mounted by the last row is still in place, but its base path has been popped, so
    // the name has to carry the folder itself.
    aulo::FileInterface* file = fileSystem->OpenFile("sounds/ENGINE.wav", 6);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Slurp(file).size(), 100u);
    fileSystem->CloseFile(file);
    std::filesystem::current_path(previous);
}

TEST_F(FileSystemTest, InvalidArchiveLeavesTheMountedOnes)
{
    zktest::ConsoleCapture console;
    aulo::FileSystemInterface* fileSystem = aulo::GetFileSystem();
    EXPECT_EQ(fileSystem->AddArchive(Fixture("stored.zip").c_str(), true, false, true), 0);
    EXPECT_EQ(fileSystem->AddArchive(Fixture("packed.pak").c_str(), true, true, true), 0);
    EXPECT_EQ(fileSystem->AddArchive(Fixture("packed-count.pak").c_str(), true, true, true), -1);
    EXPECT_EQ(fileSystem->AddArchive(Fixture("trailer-huge.zip").c_str(), true, false, true), -1);
    EXPECT_EQ(fileSystem->AddArchive(nullptr, true, false, true), -1);
    // The three refused calls must neither add an entry nor unmount the two archives that were
    // accepted.
    EXPECT_EQ(fileSystem->GetArchiveCount(), 2);
    EXPECT_TRUE(console.Has("cannot mount")) << console.text;
    aulo::FileInterface* file = fileSystem->OpenFile("Theme.ogg", 6);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Slurp(file), "coin!coin!coin!coin!");
    fileSystem->CloseFile(file);
}

TEST_F(FileSystemTest, ArchiveMemberReadsAndSeeksInsideItsWindow)
{
    aulo::FileSystemInterface* fileSystem = aulo::GetFileSystem();
    ASSERT_EQ(fileSystem->SetArchive(Fixture("stored.zip").c_str(), true, true, true), 0);
    // The cast is valid only because the name is found in the mounted archive; a file opened from
    // disk would be a different class.
    auto* member = static_cast<aulo::ArchiveMemberFile*>(fileSystem->OpenFile("engine.wav", 6));
    ASSERT_NE(member, nullptr);
    ASSERT_EQ(member->GetSize(), 100);
    uint8_t buffer[120] = {};

    ASSERT_EQ(member->Seek(50, 0), 0);
    // Read counts whole elements. From 50 there are 50 bytes left, room for one element of 30 but
    // not two, so it answers 1 and stops at 80 rather than at the end. The 20 bytes left then hold
    // no element, and the next read answers 0.
    EXPECT_EQ(member->Read(buffer, 30, 4), 1);
    EXPECT_EQ(member->Tell(), 80);
    EXPECT_EQ(buffer[0], 50);
    EXPECT_EQ(member->Read(buffer, 30, 1), 0);

    struct Case {
        int64_t offset;
        int origin;
        int result;
        int64_t position;
    };
    // A failed seek still moves. Past the end it stops at 100, as with 15 + 100 in the fifth row;
    // before the start, Tell answers -1 until a later seek succeeds. The unknown origin 7 fails
    // and leaves the -1 as it was. Offsets from the end are negative here: -10 gives 90.
    const Case cases[] = {
        {120, 0, -1, 100}, {-1, 0, -1, -1}, {10, 0, 0, 10},    {5, 1, 0, 15},  {100, 1, -1, 100},
        {-10, 2, 0, 90},   {1, 2, -1, 100}, {-101, 2, -1, -1}, {0, 7, -1, -1}, {0, 2, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " from " << c.origin);
        EXPECT_EQ(member->Seek(c.offset, c.origin), c.result);
        EXPECT_EQ(member->Tell(), c.position);
    }
    ASSERT_EQ(member->Seek(-10, 2), 0);
    // 120 bytes are asked for but only 10 remain in the member, so the read must stop there and
    // not run on into the archive's following bytes.
    EXPECT_EQ(member->Read(buffer, 1, sizeof(buffer)), 10);
    EXPECT_EQ(buffer[0], 90);
    EXPECT_EQ(member->Write(buffer, 1, 1), 0);
    fileSystem->CloseFile(member);
}

TEST_F(FileSystemTest, MemoryCursorEdges)
{
    uint8_t bytes[100];
    for (int i = 0; i < 100; ++i) {
        bytes[i] = static_cast<uint8_t>(i);
    }
    aulo::MemoryBufferDesc desc;
    desc.data = bytes;
    desc.size = 100;
    desc.copy = true;
    aulo::StreamInterface* stream = aulo::StreamMemoryBufferFactory(&desc);
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(stream->IsFileStream());
    aulo::StreamCursorInterface* cursor = stream->CreateNewCursor();
    ASSERT_NE(cursor, nullptr);
    EXPECT_TRUE(cursor->IsMemoryBacked());

    struct Case {
        int32_t offset;
        int origin;
        int result;
        int32_t position;
    };
    // Differs from the archive member in two ways. Offsets from the end count backwards as
    // positive numbers, so 10 gives 100 - 10 = 90, and a refused seek leaves the position alone:
    // 90 - 91 would be -1, so it stays at 90. The unknown origin 9 answers 0 but moves nothing.
    const Case cases[] = {
        {10, 2, 0, 90}, {101, 0, -1, 90}, {-91, 1, -1, 90}, {5, 1, 0, 95},
        {0, 9, 0, 95},  {101, 2, -1, 95}, {100, 0, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " from " << c.origin);
        EXPECT_EQ(cursor->Seek(c.offset, c.origin), c.result);
        EXPECT_EQ(cursor->Tell(), c.position);
    }
    EXPECT_TRUE(cursor->IsEnd());
    ASSERT_EQ(cursor->Seek(10, 2), 0);
    uint8_t out[20] = {};
    EXPECT_EQ(cursor->Read(out, 20), 10);
    EXPECT_EQ(out[0], 90);
    EXPECT_EQ(cursor->Read(out, 20), 0);
    EXPECT_EQ(cursor->Read(nullptr, 20), 0);
    ASSERT_EQ(cursor->Seek(0, 0), 0);
    void* view = nullptr;
    // ReadRef lends a pointer into the stream's own memory instead of filling a buffer. The view
    // is therefore examined before the stream is deleted.
    EXPECT_EQ(cursor->ReadRef(&view, 4), 4);
    EXPECT_EQ(static_cast<uint8_t*>(view)[3], 3);
    EXPECT_NE(view, static_cast<void*>(bytes)) << "the stream copied the bytes";
    // The cursor goes back to the stream that made it, and only then is the stream deleted.
    stream->DestroyCursor(cursor);
    aulo::Delete(stream);

    aulo::MemoryBufferDesc empty;
    // A default descriptor has no data, so the stream can be constructed but gives no cursor.
    aulo::StreamMemoryBuffer nothing(empty);
    EXPECT_EQ(nothing.CreateNewCursor(), nullptr);
}

TEST_F(FileSystemTest, FileCursorEdges)
{
    zktest::TempFolder folder("aulo-stream");
    folder.Write("hundred.raw", std::string(100, 'h'));
    folder.Write("empty.raw", "");
    for (const char* name : {"empty.raw", "missing.raw"}) {
        const std::string path = folder / name;
        aulo::StreamCFile stream(path.c_str());
        // Constructing the stream reports nothing; an empty or a missing file shows only when a
        // cursor is asked for.
        EXPECT_EQ(stream.CreateNewCursor(), nullptr) << name;
    }
    const std::string path = folder / "hundred.raw";
    aulo::StreamInterface* stream = aulo::StreamCFileFactory(const_cast<char*>(path.c_str()));
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->IsFileStream());
    // The size is not known until the first cursor has opened the file.
    EXPECT_EQ(stream->GetSize(), aulo::StreamCFile::kSizeUnknown);
    aulo::StreamCursorInterface* cursor = stream->CreateNewCursor();
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(stream->GetSize(), 100);
    EXPECT_EQ(cursor->Tell(), 0);
    EXPECT_FALSE(cursor->IsEnd());
    ASSERT_EQ(cursor->Seek(98, 0), 0);
    EXPECT_FALSE(cursor->IsEnd());
    char byte;
    EXPECT_EQ(cursor->Read(&byte, 1), 1);
    // IsEnd turns true one byte early: false at 98, true at 99, with the last byte still unread. A
    // loop that stops on IsEnd alone would miss that byte.
    EXPECT_TRUE(cursor->IsEnd()) << "at 99 of 100";
    EXPECT_EQ(cursor->Seek(101, 0), -1);
    // As with the memory cursor, an offset from the end is positive and counts backwards, so 10
    // leads to 90.
    EXPECT_EQ(cursor->Seek(10, 2), 0);
    EXPECT_EQ(cursor->Tell(), 90);
    char buffer[32];
    EXPECT_EQ(cursor->Read(buffer, 32), 10);
    cursor->Close();
    // A closed cursor can still be called: reads give 0, Tell and Seek give -1, and it counts as
    // being at the end. It must still be destroyed through its stream.
    EXPECT_EQ(cursor->Read(buffer, 1), 0);
    EXPECT_EQ(cursor->Tell(), -1);
    EXPECT_EQ(cursor->Seek(0, 0), -1);
    EXPECT_TRUE(cursor->IsEnd());
    stream->DestroyCursor(cursor);
    aulo::Delete(stream);
}

}  // namespace
