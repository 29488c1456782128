/*
 * Tests the resource file manager against real files in a temporary folder: caching by absolute
 * path, unloading, version checks, conversion of outdated packages, dependencies and failed loads.
 * The fixture chains a folder, a file system over it and a manager over that; a test writes bytes
 * built by bdae::Writer, bare or wrapped by writePackage, and loads them by name. Expected
 * reference counts include the cache's own reference, so a handle that is still in scope changes
 * what unload answers.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "RecordingLogger.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/ColladaConverter.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/io/CFileSystem.h"
#include "zkf/core/Thread.h"
#include "zkf/debugger/Profiler.h"
#include "zktest/AssertRecorder.h"
#include "zktest/ScopedEnv.h"

namespace {

using tessel::collada::CColladaResFile;
using tessel::collada::CColladaResFileManager;
namespace lay = tessel::collada::res::layout;

// Built from the byte range, so zero bytes inside the file are kept.
std::string asText(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The smallest file the manager accepts here: a root with the version text. An empty name leaves
// the dependency unset.
std::vector<uint8_t> resource(const std::string& dependency = "")
{
    bdae::Writer writer;
    writer.putString(bdae::Writer::Root + lay::RootVersion, lay::VersionText);
    if (!dependency.empty()) {
        writer.setDependency(dependency);
    }
    return writer.finish();
}

class ResFileManagerTest : public ::testing::Test {
protected:
    ResFileManagerTest()
        : fileSystem(new tessel::io::CFileSystem(&folder.fs())), manager(new CColladaResFileManager(fileSystem.get()))
    {
    }

    void write(const std::string& name, const std::vector<uint8_t>& bytes) { folder.write(name, asText(bytes)); }

    // The order of these members matters: the constructor builds each one from the one before it,
    // and they are destroyed in reverse, so the folder goes last.
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<tessel::io::CFileSystem> fileSystem;
    boost::intrusive_ptr<CColladaResFileManager> manager;
};

TEST_F(ResFileManagerTest, PackagesAndBareFilesLoadOnceByAbsolutePath)
{
    write("bare.bdae", resource());
    write("packed.bdae", bdae::writePackage(resource()));
    for (const char* name : {"bare.bdae", "packed.bdae"}) {
        boost::intrusive_ptr<CColladaResFile> first = manager->load(name, 0);
        ASSERT_TRUE(first) << name;
        EXPECT_TRUE(first->isRead());
        EXPECT_NE(first->getRoot(), nullptr);
        EXPECT_EQ(first->getName(), folder / name);
        // The same file asked for by its full path has to hit the entry made under the relative
        // name.
        boost::intrusive_ptr<CColladaResFile> second = manager->load((folder / name).c_str(), 0);
        EXPECT_EQ(first, second);
        // Two handles here plus the cache.
        EXPECT_EQ(first->getReferenceCount(), 3);
    }
    // A bare file starts at byte 0 of the file on disk, while in a package the resource sits
    // behind the zip entry's header.
    EXPECT_EQ(manager->load("bare.bdae", 0)->getWindowPosition(), 0);
    EXPECT_GT(manager->load("packed.bdae", 0)->getWindowPosition(), 0);
    const auto list = manager->listLoadedFiles();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, folder / "bare.bdae");
    EXPECT_TRUE(list[0].read);
    EXPECT_EQ(list[0].windowSize, static_cast<int>(resource().size()));
    EXPECT_GT(list[0].loadedSize, 0u);
    // The handles of the loop are gone by now, which leaves the cache's reference alone.
    EXPECT_EQ(list[0].referenceCount, 1);
}

TEST_F(ResFileManagerTest, UnloadResults)
{
    write("a.bdae", resource());
    EXPECT_EQ(manager->unload("a.bdae", false), CColladaResFileManager::UNLOAD_NOT_CACHED);
    // The returned handle is a temporary and dies with this statement, so the unload below finds
    // no user but the cache.
    ASSERT_TRUE(manager->load("a.bdae", 0));
    EXPECT_EQ(manager->unload("a.bdae", false), CColladaResFileManager::UNLOAD_LAST);
    boost::intrusive_ptr<CColladaResFile> held = manager->load("a.bdae", 0);
    EXPECT_EQ(manager->unload("a.bdae", false), CColladaResFileManager::UNLOAD_KEPT);
    // Forcing takes the file out of the cache although it is in use. The held handle keeps the
    // object alive with a count of 1, and a cached-only load no longer finds it.
    EXPECT_EQ(manager->unload("a.bdae", true), CColladaResFileManager::UNLOAD_FORCED);
    EXPECT_EQ(held->getReferenceCount(), 1);
    EXPECT_FALSE(manager->load("a.bdae", CColladaResFileManager::LOAD_CACHED_ONLY));
}

TEST_F(ResFileManagerTest, CheckVersion)
{
    const std::vector<uint8_t> res = resource();
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int expected;
    };
    // The length is given because a string made from the bare literal would stop at the NUL: nine
    // characters plus the NUL make 10.
    const std::string nul("0,0,0,893\0", 10);
    // The version text has to match exactly apart from a closing NUL; a line break is enough to
    // make a package outdated (1), and so is a missing version.nfo. A file that is no package
    // gives 2, as does a file that does not exist.
    const Case cases[] = {
        {"with a NUL", bdae::writePackage(res, lay::EntryNotQuantized, nul), 0},
        {"alone", bdae::writePackage(res), 0},
        {"with a line break", bdae::writePackage(res, lay::EntryNotQuantized, "0,0,0,893\n"), 1},
        {"older", bdae::writePackage(res, lay::EntryNotQuantized, "0,0,0,892"), 1},
        {"no version.nfo", bdae::writeStoredZip({{lay::EntryNotQuantized, res}}), 1},
        {"bare", res, 2},
    };
    for (const Case& c : cases) {
        // The name stays the same for all cases, so the check has to look at the present contents
        // and cannot reuse an earlier answer for the path.
        write("v.bdae", c.file);
        EXPECT_EQ(manager->checkVersion("v.bdae"), c.expected) << c.name;
    }
    EXPECT_EQ(manager->checkVersion("missing.bdae"), 2);
}

TEST_F(ResFileManagerTest, OutdatedPackagesGoThroughTheConverter)
{
    // A zip without version.nfo counts as outdated, which is what sends the load to the converter.
    const std::vector<uint8_t> outdated = bdae::writeStoredZip({{lay::EntryNotQuantized, resource()}});
    write("old.bdae", outdated);
    {
        // Without a converter the load fails and the package stays as it was.
        zktest::ScopedEnv noConverter("ZK_COLLADA_CONVERTER", nullptr);
        // Collects the reports raised in this scope, so the expected failure can be counted and
        // its text compared.
        zktest::AssertRecorder reports;
        EXPECT_FALSE(manager->load("old.bdae", 0));
        EXPECT_EQ(reports.Count(), 1);
        EXPECT_TRUE(reports.Saw("ColladaConverter failed to update the BDAE to the requested version"));
        EXPECT_EQ(folder.read("old.bdae"), asText(outdated));
    }
    // The converter gets "-i input -o output": this one copies a current package.
    write("current.bdae", bdae::writePackage(resource()));
    // With "-i input -o output" the input is $2 and the output $4. The script looks for
    // current.bdae beside the input, so it relies on getting a path inside the test folder.
    folder.write("convert.sh", "#!/bin/sh\ncp \"$(dirname \"$2\")/current.bdae\" \"$4\"\n");
    const std::string script = folder / "convert.sh";
    // The script was written as a plain file and needs the execute permission before it can be
    // started.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    zktest::ScopedEnv converter("ZK_COLLADA_CONVERTER", script.c_str());
    EXPECT_TRUE(manager->load("old.bdae", 0));
    // Without the temporary-folder option the conversion replaces the package itself, so the check
    // on the original name now succeeds.
    EXPECT_EQ(manager->checkVersion("old.bdae"), CColladaResFileManager::VERSION_CURRENT);
}

// With the temporary-folder option the package stays as it was and the load
// reads the converted copy; the converter may also come from the settings
// file in the home directory.
TEST_F(ResFileManagerTest, ConverterFromSettingsWritesIntoTheTemporaryFolder)
{
    const std::vector<uint8_t> outdated = bdae::writeStoredZip({{lay::EntryNotQuantized, resource()}});
    write("old.bdae", outdated);
    write("current.bdae", bdae::writePackage(resource()));
    folder.write("convert.sh", "#!/bin/sh\ncp \"$(dirname \"$2\")/current.bdae\" \"$4\"\n");
    std::filesystem::permissions(folder / "convert.sh", std::filesystem::perms::owner_all);
    folder.makeDir("home");
    // The foreign key and the spaces around the key and the path are deliberate: the lookup has to
    // skip the first and trim the others. The / binds tighter than +, so the path is joined before
    // the text around it.
    folder.write("home/settings.ini", "Other = x\n  ColladaConverter =  " + folder / "convert.sh" + "  \n");
    folder.fs().SetHomeDir((folder / "home").c_str());
    zktest::ScopedEnv noConverter("ZK_COLLADA_CONVERTER", nullptr);
    // Drops any path found earlier, so the load looks again with the variable unset and the new
    // home directory in place.
    tessel::collada::forgetColladaConverterPath();

    manager->setConvertToTemporaryFolder(true);
    boost::intrusive_ptr<CColladaResFile> file = manager->load("old.bdae", 0);
    // Done before the ASSERT, which would leave the test on failure and let this folder's path
    // reach later tests.
    tessel::collada::forgetColladaConverterPath();
    ASSERT_TRUE(file);
    // The file keeps the name it was asked for, although its contents came from the converted
    // copy.
    EXPECT_EQ(file->getName(), folder / "old.bdae");
    EXPECT_EQ(folder.read("old.bdae"), asText(outdated));
}

// Loads that read a file show in profiler captures with its path; cache hits
// open no scope.
TEST_F(ResFileManagerTest, LoadsShowInProfilerCaptures)
{
    write("a.bdae", resource());
    zkf::debugger::Profiler* profiler = zkf::debugger::Profiler::GetInstance();
    ASSERT_TRUE(profiler->StartCapture());
    boost::intrusive_ptr<CColladaResFile> first = manager->load("a.bdae", 0);
    // Served from the cache, so it must add no event to the list compared below.
    boost::intrusive_ptr<CColladaResFile> second = manager->load("a.bdae", 0);
    ASSERT_TRUE(profiler->StopRecording());
    std::vector<std::string> events;
    const uint32_t thread = zkf::Thread::GetSequentialId();
    // Sequential ids start at 1 and the profiler's threads at 0; an id of 0 would wrap around in
    // the subtraction below.
    ASSERT_NE(thread, 0u);
    const zkf::debugger::ProfilerEventList& list = profiler->GetThread(thread - 1)->GetEvents();
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        const zkf::debugger::ProfilerEvent* event = list.Get(i);
        // Events are copied into strings because the list belongs to the profiler, which is reset
        // before the comparison. A null detail becomes an empty text.
        events.push_back(std::string(event->label) + " / " + (event->detail ? event->detail : ""));
    }
    profiler->Reset();
    EXPECT_EQ(events, std::vector<std::string>{"[Tessel] CResFileManager::load / File: " + folder / "a.bdae"});
}

TEST_F(ResFileManagerTest, PackageEntriesAndPackagingOptions)
{
    write("q.bdae", bdae::writePackage(resource(), lay::EntryQuantized));
    EXPECT_TRUE(manager->load("q.bdae", 0));
    // The package is well formed but its entry has neither of the two names the manager looks for.
    write("none.bdae", bdae::writePackage(resource(), "other.bdae"));
    EXPECT_FALSE(manager->load("none.bdae", 0));

    write("bare.bdae", resource());
    write("packed.bdae", bdae::writePackage(resource()));
    manager->setDisablePackagingOnBareFile(true);
    EXPECT_TRUE(manager->load("bare.bdae", 0));
    EXPECT_FALSE(manager->isPackaged());
    // A package is now read as a bare file, which it is not.
    EXPECT_FALSE(manager->load("packed.bdae", 0));
}

TEST_F(ResFileManagerTest, FailuresReadNothingAndCacheNothing)
{
    tesseltest::RecordingLogger logger;
    write("a.bdae", resource());
    // The file exists, but a cached-only load is a plain miss: it neither reads the file nor logs
    // anything.
    EXPECT_FALSE(manager->load("a.bdae", CColladaResFileManager::LOAD_CACHED_ONLY));
    EXPECT_TRUE(logger.messages.empty());
    EXPECT_FALSE(manager->load("missing.bdae", 0));
    ASSERT_FALSE(logger.messages.empty());
    EXPECT_EQ(logger.messages.back().text, "File not found: " + folder / "missing.bdae");
    write("junk.bdae", {'j', 'u', 'n', 'k'});
    EXPECT_FALSE(manager->load("junk.bdae", 0));
    // None of the three failed loads may leave an entry behind, or a later load would be handed a
    // broken file.
    EXPECT_TRUE(manager->getCacheSnapshot().empty());
}

TEST_F(ResFileManagerTest, Dependencies)
{
    bdae::Writer dependency(lay::DependencyBit);
    write("dep.bdae", dependency.finish());
    write("main.bdae", resource("dep.bdae"));
    {
        // The scope ends the handle before the unload below, which would otherwise answer
        // UNLOAD_KEPT.
        boost::intrusive_ptr<CColladaResFile> main = manager->load("main.bdae", 0);
        ASSERT_TRUE(main);
        ASSERT_EQ(main->getDependencies().size(), 1u);
        // One reference from the cache and one from the main file's list.
        EXPECT_EQ(main->getDependencies()[0]->getReferenceCount(), 2);
    }
    // The dependency leaves the cache with the last file that needed it.
    EXPECT_EQ(manager->unload("main.bdae", false), CColladaResFileManager::UNLOAD_LAST);
    EXPECT_EQ(manager->unload("dep.bdae", false), CColladaResFileManager::UNLOAD_NOT_CACHED);

    // Files that name each other are refused instead of recursing.
    write("self.bdae", resource("self.bdae"));
    EXPECT_FALSE(manager->load("self.bdae", 0));
    write("x.bdae", resource("y.bdae"));
    write("y.bdae", resource("x.bdae"));
    EXPECT_FALSE(manager->load("x.bdae", 0));
    // Both members of the loop have to be gone, including the one that was being loaded for the
    // other.
    EXPECT_TRUE(manager->getCacheSnapshot().empty());
}

TEST_F(ResFileManagerTest, LoadRelativeToFindsFilesBesideTheBase)
{
    folder.makeDir("models");
    write("models/base.bdae", resource());
    write("models/near.bdae", resource());
    boost::intrusive_ptr<CColladaResFile> base = manager->load("models/base.bdae", 0);
    ASSERT_TRUE(base);
    // The name is looked up from the test folder, and near.bdae lies one level down in models.
    EXPECT_FALSE(manager->load("near.bdae", 0));
    boost::intrusive_ptr<CColladaResFile> result;
    EXPECT_TRUE(manager->loadRelativeTo(result, base.get(), "near.bdae", 0));
    // The folder is mounted only during the load.
    EXPECT_FALSE(fileSystem->existFile("near.bdae"));
}

}  // namespace
