// What a database asks its factory for, and what the default factory answers.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "RecordingLogger.h"
#include "TestImageLoaders.h"
#include "TestTextureDriver.h"
#include "bdae/Scene.h"
#include "bdae/SceneRecords.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaAnimationStreamingManager.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CColladaMesh.h"
#include "tessel/collada/CColladaMeshSceneNode.h"
#include "tessel/collada/CColladaNamedMeshSceneNode.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/CColladaSegmentedMeshSceneNode.h"
#include "tessel/collada/CColladaSkinnedMesh.h"
#include "tessel/collada/CControllerData.h"
#include "tessel/collada/CRecordInstance.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/core/SSharedString.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/CMesh.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CMaterialVertexAttributeMap.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/SIndexStream.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace {

using tessel::u8;
using tessel::collada::CColladaDatabase;
using tessel::collada::CColladaFactory;
using tessel::collada::CColladaResFileManager;
using tessel::collada::CRootSceneNode;

// Notes every operation a database asks for, then answers as the default.
class CRecordingFactory : public CColladaFactory {
public:
    // The missing-effect path passes a null effect, so this override never reads the id from the
    // record as its siblings do. It logs the id and file name it is given and turns the pointer
    // into the word "record" or "none".
    boost::intrusive_ptr<tessel::video::CMaterialRenderer> createMaterialRenderer(
        const CColladaDatabase& db, tessel::video::IVideoDriver* driver, const u8* effect, const char* effectId,
        const char* fileName, CRootSceneNode* root) override
    {
        // The word is wrapped in std::string because two const char pointers cannot be added. With
        // an empty id the entry has two spaces in a row, as in "createMaterialRenderer none  "
        // followed by the path.
        calls.push_back("createMaterialRenderer " + std::string(effect != nullptr ? "record " : "none ") + effectId +
                        " " + fileName);
        return CColladaFactory::createMaterialRenderer(db, driver, effect, effectId, fileName, root);
    }
    boost::intrusive_ptr<tessel::video::ITexture> createTexture(const CColladaDatabase& db,
                                                                tessel::video::IVideoDriver* driver,
                                                                const u8* image) override
    {
        // The entry is added before the base class runs, so questions the base asks through this
        // same object land after it. That makes the order of calls a record of nesting as well as
        // of sequence.
        calls.push_back(std::string("createTexture ") + db.getId(image));
        return CColladaFactory::createTexture(db, driver, image);
    }
    // The one policy the tests can switch. The base createTexture asks it while it runs, so its
    // entry follows the createTexture entry of the same image.
    bool useImageIdAsTextureName(const CColladaDatabase& db, const u8* image) override
    {
        calls.push_back(std::string("useImageIdAsTextureName ") + db.getId(image));
        return imageIdAsName;
    }
    boost::intrusive_ptr<tessel::IReferenceCounted> createExtraObject(const CColladaDatabase& db,
                                                                      const u8* record) override
    {
        // The id is read from the record, so the record must not be null here. The tests reach
        // this point only with a record that was found by its id.
        calls.push_back(std::string("createExtraObject ") + db.getId(record));
        return extra;
    }

    boost::intrusive_ptr<tessel::scene::IMesh> createMesh(const CColladaDatabase& db,
                                                          tessel::video::IVideoDriver* driver,
                                                          const u8* geometry) override
    {
        calls.push_back(std::string("createMesh ") + db.getId(geometry));
        // The base is asked first, so the sharing and buffer questions are logged right after
        // "createMesh" and the mesh already has its policies when buffers are added.
        boost::intrusive_ptr<tessel::scene::IMesh> mesh = CColladaFactory::createMesh(db, driver, geometry);
        // Room for three materials, as the geometry's groups would give.
        if (auto* collada = dynamic_cast<tessel::collada::CColladaMesh*>(mesh.get())) {
            // Three buffers match the longest binding list in the tests, three bindings on
            // "#body". A geometry with one binding therefore ends with one material and two
            // buffers without any, which the expectations show as empty names.
            for (int i = 0; i < 3; ++i) {
                collada->addMeshBuffer(new tessel::scene::CMeshBuffer(1, tessel::video::SIndexStream(), 0));
            }
        }
        return mesh;
    }
    bool getMeshSharingFlag(const CColladaDatabase& db, const u8* geometry) override
    {
        calls.push_back(std::string("getMeshSharingFlag ") + db.getId(geometry));
        return CColladaFactory::getMeshSharingFlag(db, geometry);
    }
    tessel::collada::SBufferDescriptor getIndexBufferDescriptor(const CColladaDatabase& db, const u8* geometry) override
    {
        calls.push_back(std::string("getIndexBufferDescriptor ") + db.getId(geometry));
        return CColladaFactory::getIndexBufferDescriptor(db, geometry);
    }
    tessel::collada::SBufferDescriptor getVertexBufferDescriptor(const CColladaDatabase& db,
                                                                 const u8* geometry) override
    {
        calls.push_back(std::string("getVertexBufferDescriptor ") + db.getId(geometry));
        return CColladaFactory::getVertexBufferDescriptor(db, geometry);
    }
    boost::intrusive_ptr<tessel::video::CMaterial> createMaterial(const CColladaDatabase& db,
                                                                  tessel::video::IVideoDriver* driver,
                                                                  const u8* material, CRootSceneNode* root) override
    {
        calls.push_back(std::string("createMaterial ") + db.getId(material));
        return CColladaFactory::createMaterial(db, driver, material, root);
    }
    boost::intrusive_ptr<tessel::video::CMaterialVertexAttributeMap> createVertexAttributeMap(
        const CColladaDatabase& db, const u8* binding, tessel::scene::IMesh* mesh, tessel::video::CMaterial* material,
        tessel::u32 bufferIndex, bool rebuild) override
    {
        calls.push_back("createVertexAttributeMap " + std::to_string(bufferIndex) + (rebuild ? " rebuild" : ""));
        return CColladaFactory::createVertexAttributeMap(db, binding, mesh, material, bufferIndex, rebuild);
    }

    boost::intrusive_ptr<tessel::IReferenceCounted> createControllerData(const CColladaDatabase& db,
                                                                         const u8* controller,
                                                                         CRootSceneNode* root) override
    {
        // The id sits four bytes into a controller record, after the 32-bit kind, so it is read by
        // offset as a string instead of through getId. createSkinnedMesh reads it the same way.
        calls.push_back(std::string("createControllerData ") + db.getString(controller + 4));
        return CColladaFactory::createControllerData(db, controller, root);
    }

    boost::intrusive_ptr<tessel::scene::IMesh> createSkinnedMesh(const CColladaDatabase& db,
                                                                 tessel::video::IVideoDriver* driver,
                                                                 const u8* controller, CRootSceneNode* root) override
    {
        calls.push_back(std::string("createSkinnedMesh ") + db.getString(controller + 4));
        return CColladaFactory::createSkinnedMesh(db, driver, controller, root);
    }

    // Returned by useImageIdAsTextureName. Set it before constructing images, since the question
    // is asked during that call.
    bool imageIdAsName = false;
    // The object createExtraObject hands out, null unless a test sets it. The factory holds its
    // own reference, so a test can compare the result with this pointer afterwards.
    boost::intrusive_ptr<tessel::IReferenceCounted> extra;
    // Entries in call order. Tests compare the whole list, so an additional question from the
    // database fails them just as a missing one does. Tests that loop over cases with one factory
    // clear it before each case.
    std::vector<std::string> calls;
};

// Gives each test a folder of its own, a file system reading from it and a resource file manager
// on top. Databases are then opened by a name relative to that folder, after write has put the
// file there.
class ColladaFactoryTest : public ::testing::Test {
protected:
    // Each initializer uses the member declared before it: the file system takes a pointer into
    // folder, and the manager takes the file system. Members are built in declaration order, so
    // reordering the declarations would use a member before it exists.
    ColladaFactoryTest()
        : fileSystem(new tessel::io::CFileSystem(&folder.fs())), manager(new CColladaResFileManager(fileSystem.get()))
    {
    }
    void write(const std::string& name, const bdae::Scene& scene)
    {
        // The content is binary, so the string is built from an iterator range. Building it from a
        // char pointer would stop at the first zero byte.
        const std::vector<uint8_t> bytes = bdae::buildResource(scene);
        folder.write(name, std::string(bytes.begin(), bytes.end()));
    }

    // The writer is taken by const reference and stays usable after the file is written, so a test
    // can still ask it for offsets and its relocation count.
    void write(const std::string& name, const bdae::Writer& writer)
    {
        const std::vector<uint8_t> bytes = writer.finish();
        folder.write(name, std::string(bytes.begin(), bytes.end()));
    }

    // Declared first, so it is destroyed last, after the file system and manager that work on it.
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<tessel::io::CFileSystem> fileSystem;
    boost::intrusive_ptr<CColladaResFileManager> manager;
};

// Runs without the fixture because no file is needed: the database is built on an empty resource
// file pointer and the record arguments are null. The answers checked here are thus fixed ones
// that do not come from a record.
TEST(ColladaDefaultFactoryTest, PoliciesOfTheDefaultFactory)
{
    CColladaDatabase db(boost::intrusive_ptr<tessel::collada::CColladaResFile>{});
    CColladaFactory& f = db.getFactory();
    // Compares addresses, not types: a database given no factory uses the one shared default
    // object instead of making its own.
    EXPECT_EQ(&f, &CColladaFactory::getDefault());
    using SBuffer = tessel::collada::SBufferDescriptor;
    using SStream = tessel::collada::SStreamDescriptor;
    // Vertex and index buffers get the same answer. The same triple is checked again on a finished
    // mesh in GeometryInstancesAskTheFactoryInOrder, so a change of the default touches both
    // tests.
    EXPECT_EQ(f.getVertexBufferDescriptor(db, nullptr), (SBuffer{4, false, 6}));
    EXPECT_EQ(f.getIndexBufferDescriptor(db, nullptr), (SBuffer{4, false, 6}));
    EXPECT_EQ(f.getNodeStreamDescriptor(db, nullptr), (SStream{2, 2, false}));
    EXPECT_EQ(f.getSegmentedMeshStreamDescriptor(db, nullptr), (SStream{2, 2, false}));
    EXPECT_EQ(f.getControllerVertexStreamDescriptor(db, nullptr), (SStream{2, 2, false}));
    // The one stream descriptor that differs from the others: its first value is 4 where nodes,
    // segmented meshes and controller vertices give 2.
    EXPECT_EQ(f.getControllerIndexStreamDescriptor(db, nullptr), (SStream{4, 2, false}));
    // The default adds 0x40 to the caller's scene flags, so 0x05 becomes 0x45 and the incoming
    // bits survive. File load flags, checked next, pass through unchanged.
    EXPECT_EQ(f.getExternalSceneFlags(db, db, 0x5), 0x45u);
    EXPECT_EQ(f.getExternalFileLoadFlags(db, "x", 0x5), 0x5u);
    // The renderer is named after the effect id, and the file name is left out. Equal ids from two
    // files therefore get the same name from the default.
    EXPECT_STREQ(f.getMaterialRendererName(db, "fx", "file"), "fx");
    // The reserved operations answer with null or zero whatever they are passed, so the arguments
    // here are arbitrary.
    EXPECT_EQ(f.reserved3(db, &f), nullptr);
    EXPECT_EQ(f.reserved13(db, 1, 2, 3), 0);
    EXPECT_EQ(f.reserved33(db, &f), nullptr);
    EXPECT_EQ(f.reserved34(db, &f), nullptr);
    EXPECT_EQ(f.reserved47(db, 1, 2, 3), nullptr);
}

TEST(ColladaDefaultFactoryTest, TechniqueIndexPrefersLowEnd)
{
    CColladaDatabase db(boost::intrusive_ptr<tessel::collada::CColladaResFile>{});
    // The name must match "LowEnd" exactly and the first match wins: HighEnd, LowEnd, LowEnd gives
    // 1, not 2. "lowend", "LowEnd2" and "Low End" do not match, so that list falls back to 0, as
    // the empty list does. A null name is skipped but still counts as a position, so the last list
    // gives 2.
    const struct {
        std::vector<const char*> names;
        tessel::s32 index;
    } cases[] = {
        {{}, 0},
        {{"HighEnd", "LowEnd", "LowEnd"}, 1},
        {{"lowend", "LowEnd2", "Low End"}, 0},
        {{nullptr, "x", "LowEnd"}, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CColladaFactory::getDefault().getTechniqueIndex(db, nullptr, c.names), c.index) << c.names.size();
    }
}

// An unknown effect is logged and still handed to the factory, which gives
// the null driver's one renderer; a known one is handed to the factory with
// its record and id.
TEST_F(ColladaFactoryTest, EffectsGetTheNullRendererWithTheNullDriver)
{
    // Declared before the database, driver and renderers, so it is destroyed after all of them.
    // Keep it as the first local of the test.
    zktest::tessel::SharedStringHeapScope heap;
    bdae::Scene scene;
    scene.effects = {{"fx"}};
    write("fx.bdae", scene);
    CRecordingFactory factory;
    CColladaDatabase db("fx.bdae", &factory);
    ASSERT_TRUE(db.getResFile());
    boost::intrusive_ptr<tessel::video::IVideoDriver> driver = tessel::video::createNullDriver(nullptr);
    const std::string path = folder / "fx.bdae";

    tesseltest::RecordingLogger logger;
    // The lookup fails, yet a renderer still comes back. The database logs the error, then asks
    // the factory with a null record and an empty id instead of "nofx".
    boost::intrusive_ptr<tessel::video::CMaterialRenderer> missing = db.constructEffect(driver.get(), "nofx", nullptr);
    ASSERT_TRUE(missing);
    // Compares objects: the result is the very renderer the driver's manager has registered as
    // "NULL", not a new one of the same kind.
    EXPECT_EQ(missing, driver->getMaterialRendererManager()->getRenderer("NULL"));
    const tesseltest::RecordingLogger::Message notFound{
        "Effect \"nofx\" not found in databease \"" + path + "\", using pink wireframe.", "", tessel::ELL_ERROR};
    // Counts whole messages, with text and level, and captures the logger by reference. Each call
    // therefore sees what has been logged up to then, and unrelated messages do not disturb the
    // count.
    auto notFoundCount = [&] { return std::count(logger.messages.begin(), logger.messages.end(), notFound); };
    EXPECT_EQ(notFoundCount(), 1);

    // With the null driver, a known effect ends in the same renderer object as an unknown one.
    // Only the recorded calls and the log tell the two paths apart.
    EXPECT_EQ(db.constructEffect(driver.get(), "fx", nullptr), missing);
    EXPECT_EQ(factory.calls, (std::vector<std::string>{"createMaterialRenderer none  " + path,
                                                       "createMaterialRenderer record fx " + path}));
    // Still one, so the successful lookup of "fx" added no second error.
    EXPECT_EQ(notFoundCount(), 1);
}

// A texture is looked for beside the resource file, then under its path as
// stored; with neither the slot stays empty. The factory is asked once per
// image, in order.
TEST_F(ColladaFactoryTest, TexturesBesideTheFileOrUnderTheirPath)
{
    folder.makeDir("models");
    folder.makeDir("shared");
    folder.write("models/beside.txa", tesseltest::makeTestImage('A', 2, 2));
    folder.write("shared/bare.txa", tesseltest::makeTestImage('A', 2, 2));
    bdae::Scene scene;
    // The third value is the stored path. "beside.txa" is found as models/beside.txa, next to the
    // resource file. "shared/bare.txa" does not exist under models, so the search falls back to
    // the path as stored. "missing.txa" is in neither place.
    scene.images = {{"near", "n", "beside.txa"}, {"far", "f", "shared/bare.txa"}, {"gone", "g", "missing.txa"}};
    write("models/images.bdae", scene);

    boost::intrusive_ptr<tesseltest::TestTextureDriver> driver(new tesseltest::TestTextureDriver);
    // Turns on the whole range of texture features, both ends included. The loop counts through
    // the enum values, so it covers features added between those two names but none placed outside
    // them.
    for (tessel::u32 feature = tessel::video::EVDF_TEXTURE_1D; feature <= tessel::video::EVDF_TEXTURE_NPOT; ++feature) {
        driver->setFeature(feature, true);
    }
    // The loader is made for the same letter 'A' as the images written above. It and the file
    // system must be given to the driver's textures before the images are constructed.
    boost::intrusive_ptr<tesseltest::TestImageLoader> loader(new tesseltest::TestImageLoader('A'));
    driver->textures.setFileSystem(fileSystem.get());
    driver->textures.addImageLoader(loader);

    CRecordingFactory factory;
    // With this on, the textures are named by image id, which is why the names checked below are
    // "near" and "far" and not file paths.
    factory.imageIdAsName = true;
    CColladaDatabase db("models/images.bdae", &factory);
    ASSERT_TRUE(db.getResFile());
    // Must hold before constructImages runs: that call fills a plain pointer with no length, and
    // the array below has room for exactly three. The ASSERT ends the test before a larger count
    // could write past the array.
    ASSERT_EQ(db.getImageCount(), 3);
    std::array<boost::intrusive_ptr<tessel::video::ITexture>, 3> textures;
    tesseltest::RecordingLogger logger;
    db.constructImages(driver.get(), textures.data());
    ASSERT_TRUE(textures[0]);
    ASSERT_TRUE(textures[1]);
    EXPECT_FALSE(textures[2]);
    EXPECT_STREQ(textures[0]->getName(), "near");
    EXPECT_STREQ(textures[1]->getName(), "far");
    // The image without a file is asked about in the same way as the others, naming question
    // included. The factory is not skipped when a texture turns out to be missing.
    EXPECT_EQ(factory.calls, (std::vector<std::string>{"createTexture near", "useImageIdAsTextureName near",
                                                       "createTexture far", "useImageIdAsTextureName far",
                                                       "createTexture gone", "useImageIdAsTextureName gone"}));
    // Asking for one image again by index gives the same texture object as the bulk call, not a
    // second copy.
    EXPECT_EQ(db.constructImage(driver.get(), 0), textures[0]);
    // Index 3 is one past the last image, and the answer is an empty pointer.
    EXPECT_FALSE(db.constructImage(driver.get(), 3));
}

// An extra record is handed to the factory by id; the default makes nothing.
TEST_F(ColladaFactoryTest, ExtraObjectsComeFromTheFactory)
{
    bdae::Writer writer;
    writer.putString(bdae::Writer::Root, "0,0,0,893");
    // Reserves an array of one 48-byte record for the root field at offset 76 and returns the
    // position of its first element. The id string goes at the start of that record.
    const uint32_t extras = writer.allocateArray(bdae::Writer::Root + 76, 1, 48);
    writer.putString(extras, "extra");
    const std::vector<uint8_t> bytes = writer.finish();
    folder.write("extra.bdae", std::string(bytes.begin(), bytes.end()));

    CRecordingFactory factory;
    factory.extra = new tessel::IReferenceCounted;
    CColladaDatabase db("extra.bdae", &factory);
    EXPECT_EQ(db.constructExtraObject("extra"), factory.extra);
    // An id that is not in the file gives an empty result without reaching the factory, which is
    // why the list below holds a single entry.
    EXPECT_FALSE(db.constructExtraObject("other"));
    EXPECT_EQ(factory.calls, std::vector<std::string>{"createExtraObject extra"});
    EXPECT_FALSE(CColladaDatabase("extra.bdae").constructExtraObject("extra"));
}

// The extra-object array and the animation's whole-range record lie in
// separate root fields: a file with both finds its extra object and keeps
// its animation's start and end.
TEST_F(ColladaFactoryTest, ExtraObjectsAndTheWholeRangeKeepTheirOwnFields)
{
    bdae::Writer writer;
    writer.putString(bdae::Writer::Root, "0,0,0,893");
    bdae::Animation animation;
    animation.channels = {"n"};
    // The range and the single block both span 100 to 900. The block agrees with the range, so the
    // times checked at the end are the same from either.
    animation.range = {100, 900};
    animation.blocks = {{100, 900, {2, 0}}};
    bdae::putAnimation(writer, animation);
    // Written after the animation on purpose: if the two shared a root field, this array would
    // overwrite the animation's entry and the times checked below would change.
    const uint32_t extras = writer.allocateArray(bdae::Writer::Root + 76, 1, 48);
    writer.putString(extras, "extra");
    const std::vector<uint8_t> bytes = writer.finish();
    folder.write("both.bdae", std::string(bytes.begin(), bytes.end()));

    CRecordingFactory factory;
    factory.extra = new tessel::IReferenceCounted;
    CColladaDatabase db("both.bdae", &factory);
    EXPECT_EQ(db.constructExtraObject("extra"), factory.extra);
    // With -1 as the index, the requested time is held within the whole range: 0 is raised to 100,
    // and a million is lowered to 900.
    EXPECT_EQ(tessel::collada::SAnimationBlockRequest::make(db, -1, 0.0f).Time, 100);
    EXPECT_EQ(tessel::collada::SAnimationBlockRequest::make(db, -1, 1.0e6f).Time, 900);
}

// A geometry instance asks for the mesh (which asks for the sharing flag and
// the index and vertex buffer policies), then per material binding for the
// material, through the root's cache when there is a root, and for the
// binding's vertex-attribute map. A geometry or material of another file is
// found beside this one; missing files and geometries are reported.
TEST_F(ColladaFactoryTest, GeometryInstancesAskTheFactoryInOrder)
{
    zktest::tessel::SharedStringHeapScope heap;
    folder.makeDir("models");
    // The second file, placed in the same folder as the car. The instances name it as "parts.bdae"
    // without a folder, so finding it proves the search beside the referring file.
    bdae::Writer beside;
    beside.putString(bdae::Writer::Root, "0,0,0,893");
    bdae::putEffects(beside, {{"fx"}});
    bdae::putMaterials(beside, {{"rim", -1, "", "#fx"}});
    bdae::putBareGeometries(beside, {{"wheel", 0}});
    write("models/parts.bdae", beside);

    bdae::Writer car;
    car.putString(bdae::Writer::Root, "0,0,0,893");
    bdae::putEffects(car, {{"fx"}});
    bdae::putMaterials(car, {{"paint", -1, "", "#fx"}, {"chrome", -1, "", "#fx"}});
    // The second value is 0 for a geometry stored in this file. "strip" has 1 and gives no mesh,
    // no factory call and no report, unlike a geometry that is missing.
    bdae::putBareGeometries(car, {{"body", 0}, {"strip", 1}});
    // An instance names a file, a geometry and its material bindings, where an empty file name
    // means this file. A binding ends with the material's index in its file: paint is 0 and chrome
    // 1. The 7 in the last instance lies past the two materials on purpose.
    const std::vector<bdae::GeometryInstance> instances = {
        {"", "#body", {{"", "#paint", 0}, {"", "#chrome", 1}, {"", "#paint", 0}}},
        {"parts.bdae", "#wheel", {{"parts.bdae", "#rim", 0}}},
        {"nothere.bdae", "#wheel", {}},
        {"parts.bdae", "#nogeo", {}},
        {"", "#strip", {}},
        {"", "#body", {{"", "#paint", 7}}},
    };
    // Writer positions, kept in step with instances so that both use the same index. They become
    // offsets in the loaded image only through instanceAt.
    std::vector<uint32_t> positions;
    for (const bdae::GeometryInstance& instance : instances) {
        positions.push_back(bdae::putGeometryInstance(car, instance));
    }
    write("models/car.bdae", car);

    CRecordingFactory factory;
    CColladaDatabase db("models/car.bdae", &factory);
    ASSERT_TRUE(db.getResFile());
    // A position in the written file counts the relocation entries, four bytes each, which the
    // loaded image's offsets leave out. With 10 relocations, for example, the image offset is the
    // file offset less 40. The writer must be complete by then, as a later addition could change
    // the count.
    auto instanceAt = [&](size_t i) {
        return db.getResFile()->getImage().at(car.fileOffset(positions[i]) - 4 * car.relocationCount(), 20);
    };
    boost::intrusive_ptr<tessel::video::IVideoDriver> driver = tessel::video::createNullDriver(nullptr);
    boost::intrusive_ptr<CRootSceneNode> root(new CRootSceneNode(db));
    const std::string path = folder / "models/car.bdae";
    const std::string parts = folder / "models/parts.bdae";
    // The four calls that open each successful build of "body". They appear even when the root
    // already knows the materials, because materials are cached there and meshes are not.
    const std::vector<std::string> askBody = {"createMesh body", "getMeshSharingFlag body",
                                              "getIndexBufferDescriptor body", "getVertexBufferDescriptor body"};
    // Takes the first list by value, so appending leaves askBody unchanged for the next row.
    auto with = [](std::vector<std::string> first, const std::vector<std::string>& rest) {
        first.insert(first.end(), rest.begin(), rest.end());
        return first;
    };

    // Rows run in order against one root, and the second depends on the first. Initially paint and
    // chrome are each made once, and binding 2 reuses paint, so it asks only for attribute map 2.
    // On the second run both materials come from the cache, leaving just the mesh questions and
    // the three maps.
    const struct {
        const char* what;
        size_t instance;
        bool root;
        std::vector<std::string> calls;
        // The material name expected in each mesh buffer, "" where a buffer has none. An empty
        // list means that no mesh is expected at all.
        std::vector<std::string> materials;
        std::vector<std::string> messages;
    } cases[] = {
        {"this file's geometry and materials",
         0,
         true,
         with(askBody,
              {"createMaterial paint", "createMaterialRenderer record fx " + path, "createVertexAttributeMap 0",
               "createMaterial chrome", "createMaterialRenderer record fx " + path, "createVertexAttributeMap 1",
               "createVertexAttributeMap 2"}),
         {"paint", "chrome", "paint"},
         {}},
        {"the root's cache answers the second time",
         0,
         true,
         with(askBody, {"createVertexAttributeMap 0", "createVertexAttributeMap 1", "createVertexAttributeMap 2"}),
         {"paint", "chrome", "paint"},
         {}},
        {"geometry and material beside this file",
         1,
         true,
         {"createMesh wheel", "getMeshSharingFlag wheel", "getIndexBufferDescriptor wheel",
          "getVertexBufferDescriptor wheel", "createMaterial rim", "createMaterialRenderer record fx " + parts,
          "createVertexAttributeMap 0"},
         {"rim", "", ""},
         {}},
        {"missing file", 2, true, {}, {}, {"database " + path + ": geometry file not found: nothere.bdae"}},
        {"missing geometry", 3, true, {}, {}, {"Geometry not found", "parts.bdae", "nogeo"}},
        {"geometry stored elsewhere", 4, true, {}, {}, {}},
        {"material index past the materials without a root",
         5,
         false,
         with(askBody, {"createVertexAttributeMap 0"}),
         {"", "", ""},
         {"database " + path + ": material index 7 out of range (2 elements)"}},
    };
    // The meshes keep their materials, and so the root's cache, alive.
    std::vector<boost::intrusive_ptr<tessel::scene::IMesh>> meshes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        factory.calls.clear();
        tesseltest::RecordingLogger logger;
        // The last row passes no root, so the material is looked up by its index instead of
        // through the cache. The bad index is reported, yet the mesh is still made and the
        // attribute map is still asked for, with no material.
        boost::intrusive_ptr<tessel::scene::IMesh> mesh =
            db.constructGeometry(driver.get(), instanceAt(c.instance), c.root ? root.get() : nullptr);
        EXPECT_EQ(factory.calls, c.calls);
        // The database's own reports, without those of the file system.
        std::vector<std::string> messages;
        // Keeps errors that start with "database " or contain no slash, which drops file system
        // errors that carry a path. Messages about renderers are dropped too. "Geometry not
        // found", "parts.bdae" and "nogeo" arrive as three separate messages and pass because none
        // has a slash.
        for (const tesseltest::RecordingLogger::Message& m : logger.messages) {
            if (m.level == tessel::ELL_ERROR &&
                (m.text.rfind("database ", 0) == 0 || m.text.find('/') == std::string::npos) &&
                m.text.find("renderer") == std::string::npos) {
                messages.push_back(m.text);
            }
        }
        EXPECT_EQ(messages, c.messages);
        // Stops the test if a mesh appears or is absent against expectation, because the loop
        // below calls through the pointer for each expected material.
        ASSERT_EQ(mesh != nullptr, !c.materials.empty());
        meshes.push_back(mesh);
        for (size_t i = 0; i < c.materials.size(); ++i) {
            boost::intrusive_ptr<tessel::video::CMaterial> material = mesh->getMaterial(static_cast<tessel::u32>(i));
            EXPECT_EQ(material ? material->getName() : "", c.materials[i]) << i;
        }
        if (c.instance == 0) {
            // The bindings 0 and 2 both name paint and must share one material object, the same
            // one the root returns by id. Equal names alone would not show that.
            EXPECT_EQ(mesh->getMaterial(0), mesh->getMaterial(2));
            EXPECT_EQ(mesh->getMaterial(0), root->findMaterial("paint"));
            auto* collada = dynamic_cast<tessel::collada::CColladaMesh*>(mesh.get());
            ASSERT_NE(collada, nullptr);
            // The policy answers given while the mesh was made are stored in it and can be read
            // back later, so changing the factory's answer afterwards is not enough to change a
            // mesh.
            EXPECT_EQ(collada->getVertexBufferDescriptor(), (tessel::collada::SBufferDescriptor{4, false, 6}));
            EXPECT_TRUE(collada->isSharing());
        }
    }
}

// A shared controller's data is made once per scene and kept by the root
// under the controller's id; kinds other than 0 and 1 give nothing.
TEST_F(ColladaFactoryTest, SharedControllerDataIsMadeOncePerScene)
{
    zktest::tessel::SharedStringHeapScope heap;
    bdae::Scene scene;
    // "lod" has the supported kind 1 with two lists of three values, and "odd" has kind 5, for
    // which the default makes nothing.
    scene.controllers = {{"lod", 1, {10, 20, 30}, {1, 2, 3}}, {"odd", 5, {1}, {1}}};
    write("controllers.bdae", scene);
    CRecordingFactory factory;
    CColladaDatabase db("controllers.bdae", &factory);
    ASSERT_TRUE(db.getResFile());
    boost::intrusive_ptr<CRootSceneNode> root(new CRootSceneNode(db));

    // Rows share one root and build on each other. "lod" without a root asks nothing, the first
    // call with the root makes and keeps the data, and the next finds it without asking. "odd"
    // yields nothing to keep, so it is asked about again each time. An unknown id does not reach
    // the factory.
    const struct {
        const char* id;
        CRootSceneNode* root;
        std::vector<std::string> calls;
        bool kept;
    } cases[] = {
        {"lod", nullptr, {}, false},
        {"lod", root.get(), {"createControllerData lod"}, true},
        {"lod", root.get(), {}, true},
        {"odd", root.get(), {"createControllerData odd"}, false},
        {"odd", root.get(), {"createControllerData odd"}, false},
        {"none", root.get(), {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        factory.calls.clear();
        // The result is empty in every row, even when data was made: constructController returns a
        // mesh, while this data is reached through the root.
        EXPECT_FALSE(db.constructController(nullptr, c.id, c.root));
        EXPECT_EQ(factory.calls, c.calls);
        // The shared root is checked even in the row that passes no root, which shows that such a
        // call leaves nothing behind in it.
        EXPECT_EQ(root->findControllerData(tessel::core::SSharedString(c.id)) != nullptr, c.kept);
    }
    auto* data =
        dynamic_cast<tessel::collada::CControllerData*>(root->findControllerData(tessel::core::SSharedString("lod")));
    // Must hold before the reads below. findControllerData gives a general object, and the cast
    // yields null if it is of another class.
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->getKind(), 1);
    // The index of the last value, one less than the count: three values give 2.
    EXPECT_EQ(data->getLastIndex(), 2);
    EXPECT_EQ(data->getFirst()[2], 30.0f);
    EXPECT_EQ(data->getSecond()[0], 1.0f);
}

// The default nodes of a scene's records: a node record's node answers to
// the record's id; mesh nodes hold their mesh at the origin with no id and
// tell plain, skinned and segmented meshes apart by type; a record instance
// keeps the file loaded after every database of it is gone.
TEST_F(ColladaFactoryTest, SceneNodesOfTheDefaultFactory)
{
    bdae::Scene scene;
    bdae::Node wheel;
    wheel.id = "Wheel";
    scene.nodeLibraries.push_back({"lib", "", {wheel}});
    write("nodes.bdae", scene);
    // Declared outside the block so that it outlives the database in it. The node pointer is also
    // declared here but owns nothing: it points into the loaded file and stays usable only while
    // something holds that file.
    boost::intrusive_ptr<tessel::IReferenceCounted> instance;
    const u8* node = nullptr;
    {
        CColladaDatabase db("nodes.bdae");
        CColladaFactory& f = db.getFactory();
        // The library's node array is reached through the field eight bytes into its record, and
        // element 0 is the wheel. NodeSize is the step between elements, so it must match the
        // record layout the writer uses.
        node = db.getArrayElement(db.getNodeLibrary() + 8, tessel::collada::res::layout::NodeSize, 0);
        ASSERT_NE(node, nullptr);
        const boost::intrusive_ptr<tessel::scene::ISceneNode> plain = f.createNodeSceneNode(db, node);
        EXPECT_EQ(plain->getType(), tessel::collada::ESNT_COLLADA_NODE);
        EXPECT_STREQ(plain->getUID(), "Wheel");

        // One empty mesh serves all the nodes below, so a pointer comparison is enough to show
        // that each node holds the mesh it was given and not a copy.
        boost::intrusive_ptr<tessel::scene::IMesh> mesh(new tessel::scene::CMesh);
        // The types differ only in their last letter, and its case matters: 'm' is the plain mesh
        // node and 'M' the segmented one.
        const struct {
            const char* what;
            boost::intrusive_ptr<tessel::scene::ISceneNode> node;
            tessel::u32 type;
        } meshNodes[] = {
            {"mesh", f.createMeshSceneNode(db, mesh.get(), nullptr),
             tessel::scene::makeSceneNodeType('d', 'a', 'e', 'm')},
            {"skinned", f.createSkinnedMeshSceneNode(db, mesh.get(), nullptr),
             tessel::scene::makeSceneNodeType('d', 'a', 'e', 's')},
            {"segmented", f.createSegmentedMeshSceneNode(db, mesh.get(), nullptr),
             tessel::scene::makeSceneNodeType('d', 'a', 'e', 'M')},
        };
        for (const auto& c : meshNodes) {
            // All three kinds must pass this cast, so code that handles CColladaMeshSceneNode also
            // receives skinned and segmented nodes. Telling them apart takes the type value.
            auto* meshNode = dynamic_cast<tessel::collada::CColladaMeshSceneNode*>(c.node.get());
            ASSERT_NE(meshNode, nullptr) << c.what;
            EXPECT_EQ(meshNode->getType(), c.type) << c.what;
            EXPECT_EQ(meshNode->getMesh(), mesh.get()) << c.what;
            EXPECT_EQ(meshNode->getID(), 0) << c.what;
            EXPECT_EQ(meshNode->getParent(), nullptr) << c.what;
            EXPECT_STREQ(meshNode->getUID(), "") << c.what;
            // The factory leaves the id empty, and whoever builds the scene can set it later.
            meshNode->setUID("Wheel_mesh");
            EXPECT_STREQ(meshNode->getUID(), "Wheel_mesh") << c.what;
        }
        // A segmented node keeps its segments' meshes; a negative segment
        // from a file is reported, not used as an index.
        boost::intrusive_ptr<tessel::collada::CColladaSegmentedMeshSceneNode> segmented(
            new tessel::collada::CColladaSegmentedMeshSceneNode(mesh.get()));
        tesseltest::RecordingLogger logger;
        // Adding to segment 2 first makes the count 3, the highest index plus one, with segments 0
        // and 1 empty. Adding the same mesh again is not merged, so segment 2 holds two entries.
        // The -1 changes nothing but the log.
        segmented->addSegmentMesh(2, mesh.get());
        segmented->addSegmentMesh(2, mesh.get());
        segmented->addSegmentMesh(-1, mesh.get());
        EXPECT_EQ(segmented->getSegmentCount(), 3u);
        EXPECT_TRUE(segmented->getSegmentMeshes(0).empty());
        EXPECT_EQ(segmented->getSegmentMeshes(2).size(), 2u);
        // Reading past the last segment gives an empty list and logs nothing, as the single
        // message checked below confirms.
        EXPECT_TRUE(segmented->getSegmentMeshes(7).empty());
        ASSERT_EQ(logger.messages.size(), 1u);
        EXPECT_EQ(logger.messages[0].text, "segmented mesh node : segment -1 out of range, ignored");
        // Made last in the block, because it has to keep the file loaded once db is destroyed at
        // the closing brace.
        instance = f.createRecordInstance(db, node);
    }
    auto* record = dynamic_cast<tessel::collada::CRecordInstance*>(instance.get());
    ASSERT_NE(record, nullptr);
    // The same address as before the database was destroyed. The next line then reads the id
    // through that address, which works only if the file's memory is still there.
    EXPECT_EQ(record->getRecord(), node);
    EXPECT_STREQ(record->getDatabase().getId(record->getRecord()), "Wheel");
}

// A named mesh node shows the geometry its record names, made a mesh by the
// factory asked for the node (the database's own factory answers the
// mesh's policy questions), and keeps the record's two names. A geometry
// the file lacks is reported.
TEST_F(ColladaFactoryTest, NamedMeshNodesShowTheirGeometry)
{
    zktest::tessel::SharedStringHeapScope heap;
    bdae::Writer writer;
    writer.putString(bdae::Writer::Root, "0,0,0,893");
    bdae::putBareGeometries(writer, {{"Hull", 0}});
    // The second value refers to a geometry with a leading '#', and the last two are the names the
    // node keeps. "#Missing" refers to nothing in this file.
    bdae::putNamedMeshNodes(writer, {{"n0", "#Hull", "Hull", "Body"}, {"n1", "#Missing", "a", "b"}});
    write("named.bdae", writer);
    const std::string path = folder / "named.bdae";
    boost::intrusive_ptr<tessel::video::IVideoDriver> driver = tessel::video::createNullDriver(nullptr);
    CColladaDatabase db("named.bdae");

    // A null firstName marks the rows that must give no node. A missing geometry is reported with
    // its reference as stored, '#' included, while a null record is ignored without a message.
    const struct {
        const char* what;
        const u8* record;
        const char* firstName;
        const char* secondName;
        std::vector<std::string> calls;
        std::vector<std::string> messages;
    } cases[] = {
        {"geometry of this file", db.getNamedMeshNode(0), "Hull", "Body", {"createMesh Hull"}, {}},
        {"missing geometry",
         db.getNamedMeshNode(1),
         nullptr,
         nullptr,
         {},
         {"database " + path + ": named mesh node: geometry not found: #Missing"}},
        {"no record", nullptr, nullptr, nullptr, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new factory for each row, so its list starts empty. The database was opened without
        // it, which is why only "createMesh Hull" appears: the sharing and buffer questions go to
        // the database's default factory and leave no entry here.
        CRecordingFactory factory;
        tesseltest::RecordingLogger logger;
        const boost::intrusive_ptr<tessel::scene::ISceneNode> node =
            factory.createNamedMeshSceneNode(db, driver.get(), c.record);
        EXPECT_EQ(factory.calls, c.calls);
        std::vector<std::string> messages;
        // Nothing is filtered here, unlike in the geometry test, so the successful row also proves
        // that building the node logs nothing.
        for (const tesseltest::RecordingLogger::Message& m : logger.messages) {
            messages.push_back(m.text);
        }
        EXPECT_EQ(messages, c.messages);
        if (c.firstName == nullptr) {
            EXPECT_FALSE(node);
            continue;
        }
        auto* named = dynamic_cast<tessel::collada::CColladaNamedMeshSceneNode*>(node.get());
        // The checks below call through this pointer, so the test ends here if the node is of
        // another class.
        ASSERT_NE(named, nullptr);
        EXPECT_EQ(named->getType(), tessel::scene::makeSceneNodeType('d', 'a', 'c', 'd'));
        EXPECT_TRUE(dynamic_cast<tessel::collada::CColladaMesh*>(named->getMesh().get()));
        EXPECT_STREQ(named->getFirstName().c_str(), c.firstName);
        EXPECT_STREQ(named->getSecondName().c_str(), c.secondName);
    }
}

// A skin is made by the factory and waits in the scene's root until the
// scene is finished, when its skeleton is bound to the root; a skin made
// afterwards is bound at once. Without a root no skin is made.
TEST_F(ColladaFactoryTest, SkinsAreBoundWhenTheSceneIsFinished)
{
    bdae::Writer writer;
    writer.putString(bdae::Writer::Root, "0,0,0,893");
    // Three records of 12 bytes under the root's controller field. The loop fills the kind at
    // offset 0 and the id at offset 4 of each, so record 2 starts at records + 24 and its id lies
    // at records + 28.
    const uint32_t records =
        writer.allocateArray(bdae::Writer::Root + tessel::collada::res::layout::RootControllers, 3, 12);
    const char* const ids[] = {"early", "late", "orphan"};
    for (uint32_t i = 0; i < 3; ++i) {
        // Kind 0 makes the database ask for a skinned mesh, where kind 1 in the controller test
        // asks for controller data.
        writer.putU32(records + i * 12, 0);
        writer.putString(records + i * 12 + 4, ids[i]);
    }
    write("skins.bdae", writer);
    const std::string path = folder / "skins.bdae";
    CRecordingFactory factory;
    CColladaDatabase db("skins.bdae", &factory);
    boost::intrusive_ptr<CRootSceneNode> root(new CRootSceneNode(db));
    tesseltest::RecordingLogger logger;

    // Clears the calls first, so the list afterwards describes this skin alone. The returned
    // pointer takes its own reference before the temporary result is released at the end of the
    // statement. If the result is empty or not a skin, the cast gives null and so does the lambda.
    const auto skin = [&](const char* id, CRootSceneNode* to) {
        factory.calls.clear();
        return boost::intrusive_ptr<tessel::collada::CColladaSkinnedMesh>(
            dynamic_cast<tessel::collada::CColladaSkinnedMesh*>(db.constructController(nullptr, id, to).get()));
    };
    const auto early = skin("early", root.get());
    ASSERT_TRUE(early);
    EXPECT_EQ(factory.calls, std::vector<std::string>{"createSkinnedMesh early"});
    // The skin exists but has no root yet. Code that needs its skeleton has to wait for
    // finishConstruction.
    EXPECT_EQ(early->getBoundRoot(), nullptr);
    EXPECT_EQ(early->getCachedJointIndex(), -1);

    // Changes the root's state for good: it binds the skins that were waiting, and any skin
    // constructed with this root from here on is bound during its construction.
    root->finishConstruction();
    EXPECT_EQ(early->getBoundRoot(), root.get());
    const auto late = skin("late", root.get());
    ASSERT_TRUE(late);
    EXPECT_EQ(late->getBoundRoot(), root.get());
    // A clone carries the binding over. It does not go back to waiting for a scene to be finished.
    const boost::intrusive_ptr<tessel::scene::IMesh> copy = late->clone();
    // The cast to a reference throws if the clone is of another class, so the test fails there
    // without a separate null check.
    EXPECT_EQ(dynamic_cast<tessel::collada::CColladaSkinnedMesh&>(*copy).getBoundRoot(), root.get());

    // The missing root is noticed before the factory is asked, so the call list stays empty and
    // the reason is found only in the log.
    EXPECT_FALSE(skin("orphan", nullptr));
    EXPECT_TRUE(factory.calls.empty());
    // The logger has been listening since before the first skin, so a single message also shows
    // that making, binding and cloning the others logged nothing.
    ASSERT_EQ(logger.messages.size(), 1u);
    EXPECT_EQ(logger.messages[0].text, "database " + path + ": skin orphan: no scene root to bind it to");
}

}  // namespace
