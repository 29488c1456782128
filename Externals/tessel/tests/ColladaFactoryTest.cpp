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
#include "bdae/Writer.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"
#include "tessel/video/ITexture.h"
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
    boost::intrusive_ptr<tessel::video::CMaterialRenderer> createMaterialRenderer(
        const CColladaDatabase& db, tessel::video::IVideoDriver* driver, const u8* effect, const char* effectId,
        const char* fileName, CRootSceneNode* root) override
    {
        calls.push_back("createMaterialRenderer " + std::string(effect != nullptr ? "record " : "none ") + effectId +
                        " " + fileName);
        return CColladaFactory::createMaterialRenderer(db, driver, effect, effectId, fileName, root);
    }
    boost::intrusive_ptr<tessel::video::ITexture> createTexture(const CColladaDatabase& db,
                                                                tessel::video::IVideoDriver* driver,
                                                                const u8* image) override
    {
        calls.push_back(std::string("createTexture ") + db.getId(image));
        return CColladaFactory::createTexture(db, driver, image);
    }
    bool useImageIdAsTextureName(const CColladaDatabase& db, const u8* image) override
    {
        calls.push_back(std::string("useImageIdAsTextureName ") + db.getId(image));
        return imageIdAsName;
    }
    boost::intrusive_ptr<tessel::IReferenceCounted> createExtraObject(const CColladaDatabase& db,
                                                                      const u8* record) override
    {
        calls.push_back(std::string("createExtraObject ") + db.getId(record));
        return extra;
    }

    bool imageIdAsName = false;
    boost::intrusive_ptr<tessel::IReferenceCounted> extra;
    std::vector<std::string> calls;
};

class ColladaFactoryTest : public ::testing::Test {
protected:
    ColladaFactoryTest()
        : fileSystem(new tessel::io::CFileSystem(&folder.fs())), manager(new CColladaResFileManager(fileSystem.get()))
    {
    }
    void write(const std::string& name, const bdae::Scene& scene)
    {
        const std::vector<uint8_t> bytes = bdae::buildResource(scene);
        folder.write(name, std::string(bytes.begin(), bytes.end()));
    }

    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<tessel::io::CFileSystem> fileSystem;
    boost::intrusive_ptr<CColladaResFileManager> manager;
};

TEST(ColladaDefaultFactoryTest, PoliciesOfTheDefaultFactory)
{
    CColladaDatabase db(boost::intrusive_ptr<tessel::collada::CColladaResFile>{});
    CColladaFactory& f = db.getFactory();
    EXPECT_EQ(&f, &CColladaFactory::getDefault());
    using SBuffer = tessel::collada::SBufferDescriptor;
    using SStream = tessel::collada::SStreamDescriptor;
    EXPECT_EQ(f.getVertexBufferDescriptor(db, nullptr), (SBuffer{4, false, 6}));
    EXPECT_EQ(f.getIndexBufferDescriptor(db, nullptr), (SBuffer{4, false, 6}));
    EXPECT_EQ(f.getNodeStreamDescriptor(db, nullptr), (SStream{2, 2, false}));
    EXPECT_EQ(f.getSegmentedMeshStreamDescriptor(db, nullptr), (SStream{2, 2, false}));
    EXPECT_EQ(f.getControllerVertexStreamDescriptor(db, nullptr), (SStream{2, 2, false}));
    EXPECT_EQ(f.getControllerIndexStreamDescriptor(db, nullptr), (SStream{4, 2, false}));
    EXPECT_EQ(f.getExternalSceneFlags(db, db, 0x5), 0x45u);
    EXPECT_EQ(f.getExternalFileLoadFlags(db, "x", 0x5), 0x5u);
    EXPECT_STREQ(f.getMaterialRendererName(db, "fx", "file"), "fx");
    EXPECT_EQ(f.reserved3(db, &f), nullptr);
    EXPECT_EQ(f.reserved13(db, 1, 2, 3), 0);
    EXPECT_EQ(f.reserved33(db, &f), nullptr);
    EXPECT_EQ(f.reserved34(db, &f), nullptr);
    EXPECT_EQ(f.reserved47(db, 1, 2, 3), nullptr);
}

TEST(ColladaDefaultFactoryTest, TechniqueIndexPrefersLowEnd)
{
    CColladaDatabase db(boost::intrusive_ptr<tessel::collada::CColladaResFile>{});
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
    boost::intrusive_ptr<tessel::video::CMaterialRenderer> missing = db.constructEffect(driver.get(), "nofx", nullptr);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing, driver->getMaterialRendererManager()->getRenderer("NULL"));
    const tesseltest::RecordingLogger::Message notFound{
        "Effect \"nofx\" not found in databease \"" + path + "\", using pink wireframe.", "", tessel::ELL_ERROR};
    auto notFoundCount = [&] { return std::count(logger.messages.begin(), logger.messages.end(), notFound); };
    EXPECT_EQ(notFoundCount(), 1);

    EXPECT_EQ(db.constructEffect(driver.get(), "fx", nullptr), missing);
    EXPECT_EQ(factory.calls, (std::vector<std::string>{"createMaterialRenderer none  " + path,
                                                       "createMaterialRenderer record fx " + path}));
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
    scene.images = {{"near", "n", "beside.txa"}, {"far", "f", "shared/bare.txa"}, {"gone", "g", "missing.txa"}};
    write("models/images.bdae", scene);

    boost::intrusive_ptr<tesseltest::TestTextureDriver> driver(new tesseltest::TestTextureDriver);
    for (tessel::u32 feature = tessel::video::EVDF_TEXTURE_1D; feature <= tessel::video::EVDF_TEXTURE_NPOT; ++feature) {
        driver->setFeature(feature, true);
    }
    boost::intrusive_ptr<tesseltest::TestImageLoader> loader(new tesseltest::TestImageLoader('A'));
    driver->textures.setFileSystem(fileSystem.get());
    driver->textures.addImageLoader(loader);

    CRecordingFactory factory;
    factory.imageIdAsName = true;
    CColladaDatabase db("models/images.bdae", &factory);
    ASSERT_TRUE(db.getResFile());
    ASSERT_EQ(db.getImageCount(), 3);
    std::array<boost::intrusive_ptr<tessel::video::ITexture>, 3> textures;
    tesseltest::RecordingLogger logger;
    db.constructImages(driver.get(), textures.data());
    ASSERT_TRUE(textures[0]);
    ASSERT_TRUE(textures[1]);
    EXPECT_FALSE(textures[2]);
    EXPECT_STREQ(textures[0]->getName(), "near");
    EXPECT_STREQ(textures[1]->getName(), "far");
    EXPECT_EQ(factory.calls, (std::vector<std::string>{"createTexture near", "useImageIdAsTextureName near",
                                                       "createTexture far", "useImageIdAsTextureName far",
                                                       "createTexture gone", "useImageIdAsTextureName gone"}));
    EXPECT_EQ(db.constructImage(driver.get(), 0), textures[0]);
    EXPECT_FALSE(db.constructImage(driver.get(), 3));
}

// An extra record is handed to the factory by id; the default makes nothing.
TEST_F(ColladaFactoryTest, ExtraObjectsComeFromTheFactory)
{
    bdae::Writer writer;
    writer.putString(bdae::Writer::Root, "0,0,0,893");
    const uint32_t extras = writer.allocateArray(bdae::Writer::Root + 76, 1, 48);
    writer.putString(extras, "extra");
    const std::vector<uint8_t> bytes = writer.finish();
    folder.write("extra.bdae", std::string(bytes.begin(), bytes.end()));

    CRecordingFactory factory;
    factory.extra = new tessel::IReferenceCounted;
    CColladaDatabase db("extra.bdae", &factory);
    EXPECT_EQ(db.constructExtraObject("extra"), factory.extra);
    EXPECT_FALSE(db.constructExtraObject("other"));
    EXPECT_EQ(factory.calls, std::vector<std::string>{"createExtraObject extra"});
    EXPECT_FALSE(CColladaDatabase("extra.bdae").constructExtraObject("extra"));
}

}  // namespace
