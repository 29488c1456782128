/*
 * Checks the geometry that the drawing helpers for lines, triangles, boxes, images and the full
 * screen quad hand to the driver. A null driver subclass intercepts the common draw path, copies
 * the vertices, indices and index record of each draw, then lets the base class decide whether the
 * draw counts as done. The fixture sets a material first, since without one the draw is refused.
 * The cases then compare the recorded draws with expected corners, index orders and vertex ranges.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "RendererCreationFixtures.h"
#include "tessel/video/C2DDrawer.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/STextureDesc.h"

using namespace tesseltest;

namespace {

// A null driver that reads back what each draw hands the draw path: the
// positions of the drawn vertex range, the indices and the record.
class CPrimitiveRecordingDriver : public CNullDriver {
public:
    // One recorded draw. The vectors hold copies of the vertex and index data, so what they show
    // does not change if the buffers are filled again by a later draw.
    struct SDraw {
        bool drawn = false;
        u32 vertexCount = 0;
        SIndexStream primitives;
        std::vector<core::vector3df> positions;
        std::vector<u16> indices;
        std::vector<core::vector2df> texCoords;
    };

    CPrimitiveRecordingDriver() : CNullDriver(nullptr) {}
    std::vector<SDraw> draws;

    // The rectangle a drawing driver makes.
    void draw2DImageImpl(const core::recti& destination, const core::recti& source, const SColor* colors,
                         const core::recti* clip) override
    {
        drawScratch2DImage(destination, source, colors, clip);
    }

protected:
    // Takes its copy first and calls the base class afterwards. The record is stored whatever the
    // base returns, so refused draws show up in the list too, with `drawn` false.
    bool drawImpl(const boost::intrusive_ptr<CVertexStreams>& streams, const SIndexStream& primitives,
                  u32 argument) override
    {
        SDraw record;
        record.vertexCount = streams->getVertexCount();
        record.primitives = primitives;
        const SVertexStream* position = streams->getStream(EVA_POSITION);
        const auto* base = static_cast<const u8*>(position->Buffer->getClientData());
        // Covers the declared range only, from FirstVertex up to but not including EndVertex, so a
        // wrong range shows as missing or extra positions. Each vertex is found by offset plus
        // index times stride, and memcpy avoids assuming that the address is aligned.
        for (u32 v = primitives.FirstVertex; v < primitives.EndVertex; ++v) {
            core::vector3df p;
            std::memcpy(&p, base + position->Offset + v * position->Stride, sizeof(p));
            record.positions.push_back(p);
        }
        const SVertexStream* texCoord = streams->getStream(EVA_TEXCOORD0);
        // A draw without texture coordinates gets the end marker from getStream. Testing for it in
        // the loop condition keeps that marker from being read and leaves texCoords empty.
        for (u32 v = primitives.FirstVertex; texCoord != streams->getStreamsEnd() && v < primitives.EndVertex; ++v) {
            core::vector2df t;
            std::memcpy(&t, base + texCoord->Offset + v * texCoord->Stride, sizeof(t));
            record.texCoords.push_back(t);
        }
        // Without an index buffer the draw is not indexed and `indices` stays empty. With one, the
        // entries are read as 16-bit values.
        if (primitives.Buffer) {
            const auto* indices = static_cast<const u16*>(primitives.Buffer->getClientData());
            record.indices.assign(indices, indices + primitives.IndexCount);
        }
        record.drawn = CNullDriver::drawImpl(streams, primitives, argument);
        draws.push_back(record);
        return record.drawn;
    }
};

class DebugPrimitivesTest : public ::testing::Test {
protected:
    DebugPrimitivesTest()
    {
        // The opener has to be in place before a material is asked for below, so that effects come
        // from the test database. It captures the fixture for `counts`.
        driver->getMaterialRendererManager()->setDefaultEffectDatabaseOpener(
            [this](const char*, IMaterialRendererFactory*) { return std::make_unique<CTestEffectDatabase>(counts); });
        // Any material will do: the 2D drawer's plain one.
        drawer->setMaterial(nullptr, false);
    }
    // Needs at least one recorded draw, so the cases check the size of the list before they call
    // it.
    const CPrimitiveRecordingDriver::SDraw& last() const { return driver->draws.back(); }

    // Declared first and therefore destroyed last, after the driver and the drawer.
    zktest::tessel::SharedStringHeapScope heap;
    RecordingLogger logger;
    CTestEffectDatabase::SCounts counts;
    boost::intrusive_ptr<CPrimitiveRecordingDriver> driver = new CPrimitiveRecordingDriver();
    boost::intrusive_ptr<C2DDrawer> drawer = new C2DDrawer(driver.get());
    // Opaque red, with the alpha in the top byte.
    const SColor red{0xFFFF0000u};
};

TEST_F(DebugPrimitivesTest, FilledAndOutlineTrianglesDrawTheSamePositions)
{
    const core::triangle3df triangle({1, 2, 3}, {4, 5, 6}, {7, 8, 9});
    driver->draw3DTriangle(triangle, red, true);
    driver->draw3DTriangle(triangle, red, false);
    ASSERT_EQ(driver->draws.size(), 2u);
    const auto& filled = driver->draws[0];
    const auto& outline = driver->draws[1];
    const std::vector<core::vector3df> corners = {triangle.pointA, triangle.pointB, triangle.pointC};
    EXPECT_EQ(filled.positions, corners);
    EXPECT_EQ(outline.positions, corners);
    EXPECT_EQ(filled.primitives.PrimitiveType, EPT_TRIANGLES);
    EXPECT_EQ(filled.indices, (std::vector<u16>{0, 1, 2}));
    EXPECT_EQ(outline.primitives.PrimitiveType, EPT_LINES);
    // Six indices at two per line make three edges.
    EXPECT_EQ(getPrimitiveCount(outline.primitives.PrimitiveType, outline.primitives.IndexCount), 3u);
    // The last pair, 2 and 0, closes the outline. Both forms share the three corners, so only the
    // primitive type and the indices differ.
    EXPECT_EQ(outline.indices, (std::vector<u16>{0, 1, 1, 2, 2, 0}));
}

TEST_F(DebugPrimitivesTest, LinesDeclareTheirVertexRange)
{
    struct SCase {
        const char* name;
        // A plain function pointer is enough, because the lambdas in the table capture nothing and
        // take the driver and colour as arguments.
        void (*draw)(IVideoDriver&, SColor);
        u32 vertices;
        u32 indexCount;
        bool indexed;
    };
    const SCase cases[] = {
        {"3D line",
         [](IVideoDriver& d, SColor c) {
             d.draw3DLine({1, 2, 3}, {4, 5, 6}, c);
         },
         2, 2, false},
        {"2D line",
         [](IVideoDriver& d, SColor c) {
             d.draw2DLine({1, 2}, {3, 4}, c);
         },
         2, 2, false},
        // A degenerate box still has its twelve edges.
        {"point box", [](IVideoDriver& d, SColor c) { d.draw3DBox(core::aabbox3df(core::vector3df(2, 2, 2)), c); }, 8,
         24, true},
        // Three lines over three shared points: the range is the points.
        {"2D lines, shared points",
         [](IVideoDriver& d, SColor c) {
             // Three points serve three lines through six indices, so the declared range must end
             // at 3, the number of points, and not at 6.
             const core::vector2di points[3] = {{0, 0}, {10, 0}, {10, 10}};
             const u16 indices[6] = {0, 1, 1, 2, 2, 0};
             const SColor colors[3] = {c, c, c};
             d.draw2DLines(points, indices, colors, 3, 3);
         },
         3, 6, true},
    };
    for (const SCase& c : cases) {
        // Clearing before each case lets the size check below prove that one call makes exactly
        // one draw.
        driver->draws.clear();
        c.draw(*driver, red);
        ASSERT_EQ(driver->draws.size(), 1u) << c.name;
        EXPECT_TRUE(last().drawn) << c.name;
        EXPECT_EQ(last().vertexCount, c.vertices) << c.name;
        EXPECT_EQ(last().primitives.FirstVertex, 0u) << c.name;
        EXPECT_EQ(last().primitives.EndVertex, c.vertices) << c.name;
        EXPECT_EQ(last().primitives.IndexCount, c.indexCount) << c.name;
        EXPECT_EQ(last().primitives.PrimitiveType, EPT_LINES) << c.name;
        EXPECT_EQ(last().primitives.Buffer != nullptr, c.indexed) << c.name;
    }
    // The record of the last table entry is still there after the loop. Its third point, (10, 10)
    // in 2D, must arrive with z = 0.
    EXPECT_EQ(driver->draws.back().positions[2], core::vector3df(10, 10, 0));
}

TEST_F(DebugPrimitivesTest, TheFullScreenQuadLeavesTheTransformsAsTheyWere)
{
    // Three different translations, so a matrix that is lost or put back in the wrong slot would
    // be noticed.
    core::matrix4 world, view, projection;
    world.setTranslation(core::vector3df(1, 2, 3));
    view.setTranslation(core::vector3df(4, 5, 6));
    projection.setTranslation(core::vector3df(7, 8, 9));
    driver->setTransform(ETS_WORLD, world);
    driver->setTransform(ETS_VIEW, view);
    driver->setTransform(ETS_PROJECTION, projection);
    const SColor colors[4] = {SColor(1u), SColor(2u), SColor(3u), SColor(4u)};
    driver->drawFullScreenQuad(colors, true);
    ASSERT_EQ(driver->draws.size(), 1u);
    EXPECT_EQ(last().primitives.PrimitiveType, EPT_TRIANGLE_STRIP);
    // The corners span -1 to 1 on both axes, with the right edge first, and carry no trace of the
    // translations set above.
    EXPECT_EQ(last().positions, (std::vector<core::vector3df>{{1, -1, 0}, {1, 1, 0}, {-1, -1, 0}, {-1, 1, 0}}));
    EXPECT_EQ(driver->getTransform(ETS_WORLD), world);
    EXPECT_EQ(driver->getTransform(ETS_VIEW), view);
    EXPECT_EQ(driver->getTransform(ETS_PROJECTION), projection);
}

TEST_F(DebugPrimitivesTest, ImagesTakeTheirCoordinatesFromTheTextureAndTheClip)
{
    STextureDesc desc;
    desc.width = 32;
    desc.height = 16;
    boost::intrusive_ptr<ITexture> image = driver->createTexture("image", desc);
    const core::recti keepLeftHalf(0, 0, 8, 16);
    // The source spans x 8 to 24 and y 4 to 12 of a 32x16 texture. The clip keeps half of the
    // destination width, so the source is cut to x 8 to 16. That gives u from 8/32 = 0.25 to 16/32
    // = 0.5, and v from 4/16 = 0.25 to 12/16 = 0.75.
    drawer->draw2DImage(image.get(), core::recti(0, 0, 16, 16), core::recti(8, 4, 24, 12), &keepLeftHalf);
    ASSERT_EQ(driver->draws.size(), 1u);
    EXPECT_EQ(last().primitives.PrimitiveType, EPT_TRIANGLE_STRIP);
    EXPECT_EQ(last().positions, (std::vector<core::vector3df>{{8, 16, 0}, {8, 0, 0}, {0, 16, 0}, {0, 0, 0}}));
    EXPECT_EQ(last().texCoords,
              (std::vector<core::vector2df>{{0.5f, 0.75f}, {0.5f, 0.25f}, {0.25f, 0.75f}, {0.25f, 0.25f}}));

    // Clipped away entirely: nothing reaches the draw path.
    const core::recti elsewhere(100, 100, 110, 110);
    drawer->draw2DImage(image.get(), core::recti(0, 0, 16, 16), core::recti(8, 4, 24, 12), &elsewhere);
    drawer->draw2DRectangle(red, core::recti(0, 0, 4, 4), &elsewhere);
    // The one draw still listed is the clipped image from above.
    EXPECT_EQ(driver->draws.size(), 1u);
}

TEST_F(DebugPrimitivesTest, NothingIsDrawnWithoutAMaterial)
{
    // Takes away the material that the fixture's constructor had set through the drawer.
    driver->setMaterial(nullptr);
    driver->draw3DLine({0, 0, 0}, {1, 1, 1}, red);
    driver->draw3DTriangle(core::triangle3df({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), red, true);
    // Both calls still reach drawImpl and are recorded; it is the base class that turns them down,
    // which the false `drawn` values show.
    ASSERT_EQ(driver->draws.size(), 2u);
    EXPECT_FALSE(driver->draws[0].drawn);
    EXPECT_FALSE(driver->draws[1].drawn);
}

}  // namespace
