/*
 * Runs `mkdata archives` on small JSON inputs and judges it by exit code, output and the archives
 * it leaves. The first test reads the result back through unzip and through the engine's own file
 * system, so two readers other than mkdata confirm the format. The second feeds one bad input at a
 * time and expects a refusal that names the trouble.
 */
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>
#include <string>

#include "MkdataRun.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/io/IReadFile.h"
#include "zkf/io/Fs.h"
#include "zktest/TempFolder.h"

namespace {

constexpr const char* kPackage = "main.2.com.zerkanto.android.QDRT.ZkantTRBX.obb";

TEST(ArchivesCommandTest, WritesArchivesTheEngineMountsAndUnzipAccepts)
{
    zktest::TempFolder folder("mkdata-archives");
    // The explicit length 7 (three control bytes and four letters) is needed because the content
    // starts with a zero byte, where a plain C string would end at once.
    folder.Write("logo.bin", std::string("\0\x01\x02logo", 7));
    folder.Write("in.json", std::string(R"({"archives": [
        {"name": ")") + kPackage +
                                R"(", "files": {"data/readme.txt": "package", "b.txt": "bee"}},
        {"name": "swfs.bar", "files": {"menu.swf": {"copy": "logo.bin"}}},
        {"name": "Images_3.bar", "files": {"empty.txt": "", "z/last.txt": "z"}}]})");
    const zktest::CommandOutcome written =
        Mkdata("archives " + Quoted(folder / "in.json") + " " + Quoted(folder / "out"));
    ASSERT_EQ(written.exitCode, 0) << written.output;

    struct Case {
        const char* archive;
        const char* entry;  // found by its file name alone, as the game mounts them
        std::string content;
    };
    // readme.txt and last.txt lie under data/ and z/ in their archives, yet are asked for without
    // the folder. The logo bytes cover binary data, and empty.txt a file of size 0.
    const Case cases[] = {
        {kPackage, "readme.txt", "package"},
        {kPackage, "b.txt", "bee"},
        {"swfs.bar", "menu.swf", std::string("\0\x01\x02logo", 7)},
        {"Images_3.bar", "empty.txt", ""},
        {"Images_3.bar", "last.txt", "z"},
    };
    // All archives mount into one file system, so entry names must differ between them for each
    // case to reach its own. `fs` comes first because the file system is given its address and
    // must be destroyed before it.
    zkf::Fs fs;
    boost::intrusive_ptr<tessel::io::CFileSystem> fileSystem(new tessel::io::CFileSystem(&fs));
    for (const char* archive : {kPackage, "swfs.bar", "Images_3.bar"}) {
        SCOPED_TRACE(archive);
        // unzip -t unpacks each entry and checks its CRC without writing files.
        const zktest::CommandOutcome test =
            zktest::RunCommand("unzip -t " + Quoted(folder / "out/" + archive) + " 2>&1");
        EXPECT_EQ(test.exitCode, 0) << test.output;
        EXPECT_TRUE(fileSystem->addFileArchive((folder / "out/" + archive).c_str()));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + " " + c.entry);
        boost::intrusive_ptr<tessel::io::IReadFile> file = fileSystem->createAndOpenFile(c.entry);
        ASSERT_TRUE(file);
        // The buffer takes the size the engine reports: a short read fails the count check, a
        // wrong size the comparison after it.
        std::string content(static_cast<size_t>(file->getSize()), '\0');
        EXPECT_EQ(file->read(content.data(), static_cast<tessel::u32>(content.size())),
                  static_cast<tessel::s32>(content.size()));
        EXPECT_EQ(content, c.content);
    }
}

TEST(ArchivesCommandTest, RefusesBadInputWithAMessage)
{
    struct Case {
        const char* input;
        const char* message;
    };
    // The first four break the name rule in different ways: an unknown base, a suffix without
    // digits, a letter after the digit and another extension. Images_3.bar in the test above shows
    // an accepted suffix.
    const Case cases[] = {
        {R"({"archives": [{"name": "sounds.bar", "files": {}}]})", "\"sounds.bar\" is not an expansion archive name"},
        {R"({"archives": [{"name": "swfs_.bar", "files": {}}]})", "is not an expansion archive name"},
        {R"({"archives": [{"name": "swfs_2a.bar", "files": {}}]})", "is not an expansion archive name"},
        {R"({"archives": [{"name": "swfs.zip", "files": {}}]})", "is not an expansion archive name"},
        {R"({"archives": [{"name": "fonts.bar"}]})", "fonts.bar: want an object \"files\""},
        {R"({"archives": [{"name": "fonts.bar", "files": {"a": 1}}]})", "entry a wants a text or {\"copy\": file}"},
        {R"({"archives": [{"name": "fonts.bar", "files": {"a": {"copy": "missing.ttf"}}}]})", "cannot open"},
        {R"({"archive": []})", "wants an array \"archives\""},
    };
    zktest::TempFolder folder("mkdata-archives");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        folder.Write("in.json", c.input);
        const zktest::CommandOutcome outcome =
            Mkdata("archives " + Quoted(folder / "in.json") + " " + Quoted(folder / "out"));
        // main returns 1 for a Failure but 2 for a usage error, so this also proves the command
        // was recognised.
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
    }
}

}  // namespace
