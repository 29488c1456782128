/*
 * Checks what C2DDrawer hands to its driver when rectangles and images are drawn, with a null
 * driver that stores the arguments of each draw2DImageImpl call in drawn2D. A test draws through
 * the drawer or through the driver's forwarding forms, then reads the newest record with last().
 * The fixture installs the effect database opener before the first draw, because the drawer makes
 * its materials only then. An image draw leaves its texture in a shared material until onEndFrame,
 * so reference counts are compared after that call.
 */
#include <vector>

#include <gtest/gtest.h>

#include "RendererCreationFixtures.h"
#include "tessel/video/C2DDrawer.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/STextureDesc.h"

using namespace tesseltest;

namespace {

// A null driver that notes every textured rectangle it is asked for, with
// the material and base technique current at the time.
class CRectangleRecordingDriver : public CNullDriver {
public:
    // One draw as it looked at the time of the call. Rectangles, colours and technique are copies,
    // while material and texture are plain pointers that hold no reference, so a record neither
    // keeps a texture alive nor changes the counts that the tests compare.
    struct SRectangle {
        core::recti destination;
        core::recti source;
        SColor colors[4];
        bool clipped = false;
        core::recti clip;
        CMaterial* material = nullptr;
        u8 baseTechnique = 255;
        ITexture* texture = nullptr;
    };

    CRectangleRecordingDriver() : CNullDriver(nullptr) {}

    void draw2DImageImpl(const core::recti& destination, const core::recti& source, const SColor* colors,
                         const core::recti* clip) override
    {
        SRectangle drawn;
        drawn.destination = destination;
        drawn.source = source;
        for (int i = 0; i < 4; ++i) {
            drawn.colors[i] = colors[i];
        }
        drawn.clipped = clip != nullptr;
        drawn.clip = clip != nullptr ? *clip : core::recti();
        drawn.material = getCurrentMaterial();
        if (drawn.material != nullptr) {
            // Read now rather than in the test: the same material serves later draws, and a draw
            // with another texture can switch its technique.
            drawn.baseTechnique = drawn.material->getBaseTechnique();
            drawn.texture = textureOf(drawn.material);
        }
        drawn2D.push_back(drawn);
    }

    // The texture the material's sampler holds.
    static ITexture* textureOf(const CMaterial* material)
    {
        // Asks the renderer for the texture parameter by semantic rather than by name, so the
        // lookup works for the textured and the alpha effect alike. A material without such a
        // parameter, or with an empty sampler, gives null.
        const u16 id = material->getMaterialRenderer()->getParameterIDBySemantic(ESPS_TEXTURE, 0, false);
        ITexture* texture = nullptr;
        return material->getParameter(id, 0, texture) ? texture : nullptr;
    }

    std::vector<SRectangle> drawn2D;
};

class Drawer2DTest : public ::testing::Test {
protected:
    // The opener runs later, when a default effect is first needed, and reaches counts through the
    // captured this. It must therefore not be called once the fixture is gone.
    Drawer2DTest()
    {
        driver->getMaterialRendererManager()->setDefaultEffectDatabaseOpener(
            [this](const char*, IMaterialRendererFactory*) { return std::make_unique<CTestEffectDatabase>(counts); });
    }

    boost::intrusive_ptr<ITexture> texture(const char* name, s32 width, s32 height)
    {
        STextureDesc desc;
        desc.width = width;
        desc.height = height;
        return driver->createTexture(name, desc);
    }
    // Needs at least one recorded draw, because back() on an empty vector is undefined. The
    // reference is good only until the next draw, which may move the vector's storage.
    const CRectangleRecordingDriver::SRectangle& last() const { return driver->drawn2D.back(); }

    // Members are destroyed from the bottom up: the drawer's pointer goes before that of the
    // driver it was built on, and both go before the counters and the logger.
    zktest::tessel::SharedStringHeapScope heap;
    RecordingLogger logger;
    CTestEffectDatabase::SCounts counts;
    boost::intrusive_ptr<CRectangleRecordingDriver> driver = new CRectangleRecordingDriver();
    boost::intrusive_ptr<C2DDrawer> drawer = new C2DDrawer(driver.get());
};

TEST_F(Drawer2DTest, TheDriverReachesItsDrawerUntilTheDrawerGoes)
{
    EXPECT_EQ(driver->get2DDrawer(), drawer.get());
    EXPECT_EQ(drawer->getVideoDriver(), driver.get());
    // Dropping the last reference destroys the drawer, which must clear the driver's pointer to
    // it. Otherwise the forwarding call below would go through a dangling pointer.
    drawer = nullptr;
    EXPECT_EQ(driver->get2DDrawer(), nullptr);
    // Without a drawer the forwarding forms draw nothing.
    driver->draw2DRectangle(SColor(0xFF00FF00u), core::recti(0, 0, 4, 4));
    EXPECT_TRUE(driver->drawn2D.empty());
}

TEST_F(Drawer2DTest, MaterialsAreMadeOnceOnFirstUse)
{
    EXPECT_FALSE(drawer->areMaterialsCreated());
    EXPECT_EQ(counts.openings, 0);
    // The first draw creates the three materials together, even though a plain rectangle needs
    // just one of them.
    drawer->draw2DRectangle(SColor(0xFF102030u), core::recti(1, 2, 3, 4));
    ASSERT_TRUE(drawer->areMaterialsCreated());
    CMaterialRendererManager* manager = driver->getMaterialRendererManager();
    const struct {
        CMaterial* material;
        u32 effect;
    } kMaterials[] = {
        {drawer->getPlainMaterial(), C2DDrawer::PLAIN_EFFECT},
        {drawer->getAlphaMaterial(), C2DDrawer::ALPHA_EFFECT},
        {drawer->getTexturedMaterial(), C2DDrawer::TEXTURED_EFFECT},
    };
    for (const auto& expected : kMaterials) {
        ASSERT_NE(expected.material, nullptr) << expected.effect;
        EXPECT_EQ(expected.material->getMaterialRenderer()->getId(), manager->getDefaultRendererId(expected.effect));
    }
    CMaterial* plain = drawer->getPlainMaterial();
    boost::intrusive_ptr<ITexture> image = texture("image", 8, 8);
    drawer->draw2DImage(image.get(), core::vector2di(0, 0));
    drawer->draw2DImage(image.get(), core::recti(0, 0, 8, 8), core::recti(0, 0, 8, 8), nullptr, nullptr, true);
    EXPECT_EQ(drawer->getPlainMaterial(), plain);
    EXPECT_EQ(counts.openings, 1);
    EXPECT_EQ(driver->drawn2D.size(), 3u);
}

TEST_F(Drawer2DTest, TheTextureAndAlphaFlagChooseTheMaterialAndTechnique)
{
    boost::intrusive_ptr<ITexture> opaque = texture("opaque", 8, 8);
    boost::intrusive_ptr<ITexture> split = texture("split", 8, 8);
    ASSERT_TRUE(split->setAlphaTexture(texture("splitAlpha", 8, 8), 0));
    const core::recti area(0, 0, 8, 8);

    struct SCase {
        ITexture* texture;
        bool useAlpha;
        // A getter instead of a material pointer, because it is called after the draw. When the
        // table is built nothing has been drawn and the materials do not exist yet.
        CMaterial* (C2DDrawer::*material)() const;
        u8 technique;
    };
    const SCase cases[] = {
        {nullptr, false, &C2DDrawer::getPlainMaterial, 0},
        {opaque.get(), false, &C2DDrawer::getTexturedMaterial, 0},
        {opaque.get(), true, &C2DDrawer::getAlphaMaterial, 0},
        {split.get(), false, &C2DDrawer::getTexturedMaterial, 1},
        // The next texture without an alpha texture goes back to 0.
        {opaque.get(), false, &C2DDrawer::getTexturedMaterial, 0},
        {split.get(), true, &C2DDrawer::getAlphaMaterial, 1},
    };
    // The cases share one drawer, so their order matters: case 4 proves something only because
    // case 3 has just used the same material with technique 1.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const SCase& c = cases[i];
        drawer->draw2DImage(c.texture, area, area, nullptr, nullptr, c.useAlpha);
        EXPECT_EQ(last().material, ((*drawer).*c.material)()) << i;
        EXPECT_EQ(last().baseTechnique, c.technique) << i;
        EXPECT_EQ(last().texture, c.texture) << i;
    }

    // Neither textured material keeps a texture into the next frame.
    driver->onEndFrame();
    for (CMaterial* material : {drawer->getTexturedMaterial(), drawer->getAlphaMaterial()}) {
        EXPECT_EQ(CRectangleRecordingDriver::textureOf(material), nullptr);
        EXPECT_EQ(material->getBaseTechnique(), 0);
    }
    // One reference is the local pointer. A material still holding the texture would make it two.
    EXPECT_EQ(opaque->getReferenceCount(), 1);
    EXPECT_EQ(split->getReferenceCount(), 1);
}

TEST_F(Drawer2DTest, EveryFormHandsTheDriverItsRectangles)
{
    boost::intrusive_ptr<ITexture> image = texture("image", 32, 16);
    const SColor white(0xFFFFFFFFu);
    const SColor red(0xFFFF0000u);
    const SColor corners[4] = {SColor(0xFF000001u), SColor(0xFF000002u), SColor(0xFF000003u), SColor(0xFF000004u)};
    const core::recti clip(2, 2, 20, 20);

    struct SCase {
        const char* name;
        // A plain function pointer, so the lambdas below cannot capture and get the driver,
        // texture, corner colours and clip as arguments instead.
        void (*draw)(IVideoDriver&, ITexture*, const SColor*, const core::recti*);
        core::recti destination;
        core::recti source;
        SColor colors[4];
        bool clipped;
    };
    const SCase cases[] = {
        {"positioned, reversed source",
         [](IVideoDriver& d, ITexture* t, const SColor*, const core::recti* c) {
             // The size comes from the source without its sign: 4 - 10 gives 6 across and 2 - 10
             // gives 8 down, so the destination runs from (5, 7) to (11, 15). The source itself
             // arrives still reversed.
             d.draw2DImage(t, core::vector2di(5, 7), core::recti(10, 10, 4, 2), c, SColor(0xFFFF0000u));
         },
         core::recti(5, 7, 11, 15),
         core::recti(10, 10, 4, 2),
         {red, red, red, red},
         true},
        {"whole texture",
         [](IVideoDriver& d, ITexture* t, const SColor*, const core::recti*) {
             d.draw2DImage(t, core::vector2di(1, 2));
         },
         core::recti(1, 2, 33, 18),
         core::recti(0, 0, 32, 16),
         {white, white, white, white},
         false},
        {"no colours are white",
         [](IVideoDriver& d, ITexture* t, const SColor*, const core::recti*) {
             d.draw2DImage(t, core::recti(0, 0, 4, 4), core::recti(0, 0, 2, 2));
         },
         core::recti(0, 0, 4, 4),
         core::recti(0, 0, 2, 2),
         {white, white, white, white},
         false},
        {"corner colours in order",
         [](IVideoDriver& d, ITexture* t, const SColor* k, const core::recti* c) {
             d.draw2DImage(t, core::recti(0, 0, 4, 4), core::recti(0, 0, 2, 2), c, k);
         },
         core::recti(0, 0, 4, 4),
         core::recti(0, 0, 2, 2),
         {corners[0], corners[1], corners[2], corners[3]},
         true},
        {"rectangle",
         [](IVideoDriver& d, ITexture*, const SColor*, const core::recti* c) {
             d.draw2DRectangle(SColor(0xFFFF0000u), core::recti(3, 4, 5, 6), c);
         },
         core::recti(3, 4, 5, 6),
         core::recti(0, 0, 0, 0),
         {red, red, red, red},
         true},
        {"rectangle, colour second",
         [](IVideoDriver& d, ITexture*, const SColor*, const core::recti*) {
             d.draw2DRectangle(core::recti(3, 4, 5, 6), SColor(0xFFFF0000u));
         },
         core::recti(3, 4, 5, 6),
         core::recti(0, 0, 0, 0),
         {red, red, red, red},
         false},
        {"gradient",
         [](IVideoDriver& d, ITexture*, const SColor* k, const core::recti* c) {
             d.draw2DRectangle(core::recti(3, 4, 5, 6), k[0], k[1], k[2], k[3], c);
         },
         core::recti(3, 4, 5, 6),
         core::recti(0, 0, 0, 0),
         {corners[0], corners[1], corners[2], corners[3]},
         true},
    };
    for (const SCase& c : cases) {
        driver->drawn2D.clear();
        c.draw(*driver, image.get(), corners, &clip);
        ASSERT_EQ(driver->drawn2D.size(), 1u) << c.name;
        EXPECT_EQ(last().destination, c.destination) << c.name;
        EXPECT_EQ(last().source, c.source) << c.name;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(last().colors[i], c.colors[i]) << c.name << " corner " << i;
        }
        EXPECT_EQ(last().clipped, c.clipped) << c.name;
        if (c.clipped) {
            EXPECT_EQ(last().clip, clip) << c.name;
        }
    }
}

}  // namespace
