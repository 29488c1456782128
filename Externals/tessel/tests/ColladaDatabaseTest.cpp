// Finding records of a loaded resource file through a database, and the
// database's hold on the manager's cache.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "RecordingLogger.h"
#include "bdae/Scene.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/io/CFileSystem.h"

namespace {

using tessel::collada::CColladaDatabase;
using tessel::collada::CColladaResFileManager;
constexpr uint32_t kDbRoot = bdae::Writer::Root;

// Image offset of a body position (the image keeps everything after the
// relocation table).
uint32_t dbImageOffset(const bdae::Writer& writer, uint32_t position)
{
    return writer.fileOffset(position) - 4 * writer.relocationCount();
}

// A writer whose root carries the current version text.
struct SVersionedWriter : bdae::Writer {
    SVersionedWriter() { putString(kDbRoot, "0,0,0,893"); }
};

// One library of the root record as a test writes it: root field, element
// size, where the id sits, and the database's lookup by id.
struct SLibraryCase {
    const char* name;
    uint32_t field;
    uint32_t size;
    uint32_t idOffset;
    uint8_t* (CColladaDatabase::*byId)(const char*) const;
};

const SLibraryCase kLibraries[] = {
    {"animation channel", 40, 32, 0, &CColladaDatabase::getAnimationChannel},
    {"extra object", 76, 48, 0, &CColladaDatabase::getExtraObject},
    {"camera", 92, 52, 0, &CColladaDatabase::getCamera},
    {"light", 108, 48, 0, &CColladaDatabase::getLight},
    {"image", 116, 12, 0, &CColladaDatabase::getImage},
    {"effect", 124, 312, 0, &CColladaDatabase::getEffect},
    {"material", 132, 48, 0, &CColladaDatabase::getMaterial},
    {"geometry", 140, 16, 0, &CColladaDatabase::getGeometry},
    {"controller", 148, 12, 4, &CColladaDatabase::getController},
    {"particle system", 156, 404, 0, &CColladaDatabase::getParticleSystem},
    {"blended node", 164, 16, 0, &CColladaDatabase::getBlendedNode},
    {"controller scene node", 172, 36, 0, &CColladaDatabase::getControllerSceneNode},
    {"node library", 180, 16, 0, &CColladaDatabase::getNodeLibrary},
};

// Every library holds the ids "first", "twin", "twin"; the image's effect
// and material libraries also share "shared".
constexpr const char* kIds[] = {"first", "twin", "twin"};

class ColladaDatabaseTest : public ::testing::Test {
protected:
    ColladaDatabaseTest()
        : fileSystem(new tessel::io::CFileSystem(&folder.fs())), manager(new CColladaResFileManager(fileSystem.get()))
    {
    }
    void write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        folder.write(name, std::string(bytes.begin(), bytes.end()));
    }

    // A file whose every library holds `kIds`, with the positions of the
    // first element of each library in `firsts`.
    std::vector<uint8_t> libraries(SVersionedWriter& writer, std::vector<uint32_t>& firsts)
    {
        for (const SLibraryCase& library : kLibraries) {
            const uint32_t first = writer.allocateArray(kDbRoot + library.field, 3, library.size);
            for (uint32_t i = 0; i < 3; ++i) {
                writer.putString(first + i * library.size + library.idOffset, kIds[i]);
            }
            firsts.push_back(first);
        }
        return writer.finish();
    }

    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<tessel::io::CFileSystem> fileSystem;
    boost::intrusive_ptr<CColladaResFileManager> manager;
};

// Each library is searched in array order with a whole, case-sensitive id:
// the first of two equal ids wins, and a prefix or another case misses.
TEST_F(ColladaDatabaseTest, LookupsByIdTakeTheFirstExactMatch)
{
    SVersionedWriter writer;
    std::vector<uint32_t> firsts;
    write("all.bdae", libraries(writer, firsts));
    CColladaDatabase database("all.bdae");
    ASSERT_TRUE(database.getResFile());

    for (size_t l = 0; l < std::size(kLibraries); ++l) {
        const SLibraryCase& library = kLibraries[l];
        SCOPED_TRACE(library.name);
        const uint8_t* first = (database.*library.byId)("first");
        const uint8_t* twin = (database.*library.byId)("twin");
        EXPECT_EQ(database.getOffset(first), dbImageOffset(writer, firsts[l]));
        EXPECT_EQ(database.getOffset(twin), dbImageOffset(writer, firsts[l] + library.size));
        for (const char* miss : {"Twin", "twi", "twins", ""}) {
            EXPECT_EQ((database.*library.byId)(miss), nullptr) << miss;
        }
    }
}

// Indices come from files: one outside the array gives none and an error
// log; the ones inside give their element.
TEST_F(ColladaDatabaseTest, LookupsByIndexAreRangeChecked)
{
    SVersionedWriter writer;
    const uint32_t geometries = writer.allocateArray(kDbRoot + 140, 2, 16);
    const uint32_t externals = writer.allocateArray(kDbRoot + 188, 2, 4);
    writer.putString(externals, "a.bdae");
    writer.putString(externals + 4, "b.bdae");
    const uint32_t bindings = writer.allocateArray(kDbRoot + 196, 1, 8);
    writer.putString(bindings, "source");
    writer.putString(bindings + 4, "target");
    write("indexed.bdae", writer.finish());
    CColladaDatabase database("indexed.bdae");
    ASSERT_TRUE(database.getResFile());

    EXPECT_EQ(database.getOffset(database.getGeometry(1)), dbImageOffset(writer, geometries + 16));
    EXPECT_STREQ(database.getExternalFileName(1), "b.bdae");
    EXPECT_STREQ(database.getString(database.getBinding(0)), "source");
    EXPECT_STREQ(database.getString(database.getBinding(0) + 4), "target");
    EXPECT_EQ(database.getGeometryCount(), 2);

    struct SOutOfRange {
        const char* what;
        const void* result;
    };
    tesseltest::RecordingLogger logger;
    const SOutOfRange cases[] = {
        {"geometry -1", database.getGeometry(-1)},
        {"geometry 2", database.getGeometry(2)},
        {"material 0 of none", database.getMaterial(0)},
        {"external file 2", database.getExternalFileName(2)},
        {"binding 1", database.getBinding(1)},
        {"image 0 of none", database.getImage(0)},
        {"inverse-kinematics record 0 of none", database.getIKRecord(0)},
    };
    for (const SOutOfRange& c : cases) {
        EXPECT_EQ(c.result, nullptr) << c.what;
    }
    ASSERT_EQ(logger.messages.size(), std::size(cases));
    EXPECT_EQ(logger.messages[0].level, tessel::ELL_ERROR);
    EXPECT_NE(logger.messages[0].text.find("geometry index -1 out of range (2 elements)"), std::string::npos)
        << logger.messages[0].text;
    // No node library at all is the usual case, not an error.
    EXPECT_EQ(database.getNodeLibrary(), nullptr);
    EXPECT_EQ(logger.messages.size(), std::size(cases));
}

// `find` searches the libraries that `kinds` names in a fixed order and
// narrows `kinds` to the one that matched; a miss leaves it as it was.
TEST_F(ColladaDatabaseTest, FindSearchesTheNamedLibrariesInOrder)
{
    SVersionedWriter writer;
    bdae::putEffects(writer, {{"only-effect"}, {"shared"}});
    bdae::putMaterials(writer, {{"shared", 0, "", ""}, {"only-material", 1, "", ""}});
    bdae::putImages(writer, {{"shared", "name", "shared.png"}});
    write("find.bdae", writer.finish());
    CColladaDatabase database("find.bdae");
    ASSERT_TRUE(database.getResFile());

    struct SCase {
        const char* id;
        uint32_t kinds;
        bool found;
        uint32_t kindsAfter;
        uint8_t* (CColladaDatabase::*expected)(const char*) const;
    };
    const SCase cases[] = {
        {"shared", CColladaDatabase::KIND_EFFECT | CColladaDatabase::KIND_MATERIAL, true, CColladaDatabase::KIND_EFFECT,
         &CColladaDatabase::getEffect},
        {"shared", CColladaDatabase::KIND_MATERIAL, true, CColladaDatabase::KIND_MATERIAL,
         &CColladaDatabase::getMaterial},
        {"shared", 0xFF, true, CColladaDatabase::KIND_IMAGE, &CColladaDatabase::getImage},
        {"only-material", 0xFF, true, CColladaDatabase::KIND_MATERIAL, &CColladaDatabase::getMaterial},
        {"only-material", CColladaDatabase::KIND_EFFECT, false, CColladaDatabase::KIND_EFFECT, nullptr},
        {"nothing", 0xFF, false, 0xFF, nullptr},
    };
    for (const SCase& c : cases) {
        uint32_t kinds = c.kinds;
        const uint8_t* record = database.find(c.id, kinds);
        EXPECT_EQ(kinds, c.kindsAfter) << c.id << " " << c.kinds;
        EXPECT_EQ(record, c.found ? (database.*c.expected)(c.id) : nullptr) << c.id << " " << c.kinds;
        EXPECT_EQ(record != nullptr, c.found) << c.id << " " << c.kinds;
    }
}

// The animation block table is searched by start key; the first entry
// answers everything below the second entry's start, whatever its own.
TEST_F(ColladaDatabaseTest, AnimationBlockSearch)
{
    bdae::Scene scene;
    scene.animation.channels = {"channel"};
    scene.animation.blocks = {{50, 59, {1}}, {10, 19, {2}}, {20, 29, {3}}, {40, 49, {4}}};
    write("blocks.bdae", bdae::buildResource(scene));
    write("empty.bdae", bdae::buildResource(bdae::Scene{}));
    CColladaDatabase database("blocks.bdae");
    ASSERT_TRUE(database.getResFile());
    const uint8_t* first = database.findAnimationBlock(10);
    ASSERT_NE(first, nullptr);

    const struct {
        int32_t key;
        uint32_t entry;
    } cases[] = {{-100, 0}, {9, 0}, {10, 1}, {19, 1}, {20, 2}, {39, 2}, {40, 3}, {1000, 3}};
    for (const auto& c : cases) {
        const uint8_t* entry = database.findAnimationBlock(c.key);
        ASSERT_NE(entry, nullptr) << c.key;
        EXPECT_EQ(database.getOffset(entry) - database.getOffset(database.findAnimationBlock(-100)), 32 * c.entry)
            << c.key;
    }
    EXPECT_EQ(CColladaDatabase("empty.bdae").findAnimationBlock(0), nullptr);
}

bool isCached(CColladaResFileManager& manager, const std::string& path)
{
    return manager.getCacheSnapshot().count(path) != 0;
}

// The last database of a file that nobody else holds unloads it; while a
// second database holds it, it stays cached.
TEST_F(ColladaDatabaseTest, TheLastDatabaseUnloadsItsFile)
{
    write("held.bdae", bdae::buildResource(bdae::Scene{}));
    const std::string path = folder / "held.bdae";
    {
        CColladaDatabase only("held.bdae");
        ASSERT_TRUE(only.getResFile());
        EXPECT_TRUE(isCached(*manager, path));
    }
    EXPECT_FALSE(isCached(*manager, path));

    auto first = std::make_unique<CColladaDatabase>("held.bdae");
    {
        CColladaDatabase second(*first);
        EXPECT_EQ(second.getResFile(), first->getResFile());
    }
    EXPECT_TRUE(isCached(*manager, path));
    CColladaDatabase assigned(first->getResFile());
    first.reset();
    EXPECT_TRUE(isCached(*manager, path));
    assigned = CColladaDatabase(boost::intrusive_ptr<tessel::collada::CColladaResFile>());
    EXPECT_TRUE(isCached(*manager, path)) << "assignment lets the file go without unloading it";
    EXPECT_EQ(manager->unload(path.c_str(), false), CColladaResFileManager::UNLOAD_LAST);
}

// A database made beside another finds its file in the other's folder; a
// missing file leaves a database without a file, whose queries give none.
TEST_F(ColladaDatabaseTest, RelativeDatabasesAndMissingFiles)
{
    folder.makeDir("models");
    bdae::Scene scene;
    scene.effects = {{"fx"}};
    write("models/main.bdae", bdae::buildResource(bdae::Scene{}));
    write("models/part.bdae", bdae::buildResource(scene));
    CColladaDatabase main("models/main.bdae");
    ASSERT_TRUE(main.getResFile());
    CColladaDatabase part(main, "part.bdae");
    ASSERT_TRUE(part.getResFile());
    EXPECT_EQ(part.getResFile()->getName(), folder / "models/part.bdae");
    EXPECT_NE(part.getEffect("fx"), nullptr);
    EXPECT_EQ(&part.getFactory(), &tessel::collada::CColladaFactory::getDefault());

    tesseltest::RecordingLogger logger;
    CColladaDatabase missing("models/missing.bdae");
    EXPECT_FALSE(missing.getResFile());
    EXPECT_STREQ(missing.getFileName(), "");
    EXPECT_EQ(missing.getRoot(), nullptr);
    EXPECT_EQ(missing.getEffect("fx"), nullptr);
    EXPECT_EQ(missing.getImageCount(), 0);
    EXPECT_EQ(missing.findAnimationBlock(0), nullptr);
    uint32_t kinds = 0xFF;
    EXPECT_EQ(missing.find("fx", kinds), nullptr);
}

}  // namespace
