// The developer drawing on Mesa, read back: shapes seen through a camera
// looking straight down land where the geometry says, in their own colours,
// and projected points name the pixels they fall in.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Game.h"
#include "Game/Render/RenderUtils.h"
#include "GameWindowTest.h"
#include "tessel/core/matrix4.h"
#include "tessel/gui/CGUITTFont.h"
#include "tessel/gui/CGUITTFontFace.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/io/IReadFile.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/IVideoDriver.h"
#include "zktest/SystemFont.h"

namespace debugdrawwindowtest {

using tessel::core::recti;
using tessel::core::vector2di;
using tessel::core::vector3df;
using tessel::video::SColor;

// Square, so that with a 90-degree field of view and the eye 10 units above
// the ground a ground point (x, 0, z) lands at pixel (128 + 12.8 x,
// 128 - 12.8 z): +x to the right, +z up the screen.
constexpr int kSize = 256;

class DebugDrawWindowTest : public gamewindowtest::GameWindowTest {
protected:
    DebugDrawWindowTest() : GameWindowTest("debug_draw_window", kSize, kSize) {}

    // The eye 10 units above the origin, looking down with +z up the screen.
    void LookDown()
    {
        tessel::core::matrix4 projection;
        projection.buildProjectionMatrixPerspectiveFovLH(static_cast<float>(std::numbers::pi / 2), 1.0f, 1.0f, 100.0f);
        tessel::core::matrix4 view;
        view.buildCameraLookAtMatrixLH(vector3df(0, 10, 0), vector3df(0, 0, 0), vector3df(0, 0, 1));
        driver->setTransform(tessel::video::ETS_PROJECTION, projection);
        driver->setTransform(tessel::video::ETS_VIEW, view);
    }

    void Clear()
    {
        driver->setClearColor(SColor(255, 0, 0, 0));
        driver->clearBuffers(3);
    }

    std::vector<tessel::u8> Read()
    {
        driver->flush(tessel::video::EFF_DRAW_PENDING_BATCH | tessel::video::EFF_FLUSH_COMMANDS);
        std::vector<tessel::u8> rows(static_cast<size_t>(kSize) * kSize * 4);
        EXPECT_TRUE(driver->readPixelsChecked(recti(0, 0, kSize, kSize), tessel::video::EPF_R8G8B8A8, 0, rows.data(), 0,
                                              0, false));
        return rows;
    }
};

// R, G, B of a pixel, counted from the top.
std::string Rgb(const std::vector<tessel::u8>& rows, int x, int y)
{
    const tessel::u8* p = rows.data() + (static_cast<size_t>(y) * kSize + x) * 4;
    return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
}

TEST_F(DebugDrawWindowTest, ShapesShowInTheirColoursWhereTheCameraSeesThem)
{
    ASSERT_TRUE(driver->beginScene());
    Clear();
    LookDown();
    // A quad over x and z from -5 to -1: pixels 64 to 115 across, 141 to 191
    // down.
    RenderUtils::DrawDebugQuad(driver, vector3df(-5, 0, -5), vector3df(-1, 0, -1), SColor(255, 255, 0, 0));
    // A triangle with its right angle at (1, 1).
    RenderUtils::DrawDebugTriangle(
        driver, tessel::core::triangle3df(vector3df(1, 0, 1), vector3df(5, 0, 1), vector3df(1, 0, 5)),
        SColor(255, 0, 255, 0));
    // A line along x through the middle of pixel row 89.
    RenderUtils::DrawDebugLine(driver, vector3df(-5, 0, 3.0078125f), vector3df(-1, 0, 3.0078125f),
                               SColor(255, 0, 0, 255));
    // A box's edges, nothing inside.
    RenderUtils::DrawDebugBox(driver, tessel::core::aabbox3df(vector3df(2, -1, -5), vector3df(4, 1, -3)),
                              SColor(255, 255, 255, 0));
    // The 2D ones, in screen pixels, over the same view.
    RenderUtils::DrawDebugRectangle(driver, recti(10, 10, 30, 20), SColor(255, 200, 100, 50));
    RenderUtils::DrawDebugLine2D(driver, vector2di(200, 230), vector2di(250, 230), SColor(255, 0, 255, 255));
    const std::vector<tessel::u8> rows = Read();
    driver->endScene();

    const struct {
        int x, y;
        const char* rgb;
    } pixels[] = {
        // The quad inside and just outside.
        {90, 166, "255 0 0"},
        {66, 143, "255 0 0"},
        {113, 189, "255 0 0"},
        {62, 166, "0 0 0"},
        {90, 194, "0 0 0"},
        // The triangle near its right angle, and beyond its long side.
        {153, 102, "0 255 0"},
        {143, 113, "0 255 0"},
        {185, 70, "0 0 0"},
        // The box's middle stays clear.
        {166, 182, "0 0 0"},
        // The 2D rectangle, its lower right corner excluded.
        {10, 10, "200 100 50"},
        {29, 19, "200 100 50"},
        {30, 20, "0 0 0"},
        {9, 9, "0 0 0"},
        // Nothing where nothing was drawn.
        {128, 20, "0 0 0"},
    };
    for (const auto& p : pixels) {
        EXPECT_EQ(Rgb(rows, p.x, p.y), p.rgb) << "at (" << p.x << ", " << p.y << ")";
    }
    // The lines light one row each, at their height.
    for (int x : {70, 90, 110}) {
        EXPECT_EQ(Rgb(rows, x, 89), "0 0 255") << x;
        EXPECT_EQ(Rgb(rows, x, 87), "0 0 0") << x;
        EXPECT_EQ(Rgb(rows, x, 91), "0 0 0") << x;
    }
    for (int x : {210, 240}) {
        const bool lit = Rgb(rows, x, 229) == "0 255 255" || Rgb(rows, x, 230) == "0 255 255";
        EXPECT_TRUE(lit) << x << ": " << Rgb(rows, x, 229) << " / " << Rgb(rows, x, 230);
        EXPECT_EQ(Rgb(rows, x, 227), "0 0 0") << x;
        EXPECT_EQ(Rgb(rows, x, 232), "0 0 0") << x;
    }
    // The box's edges around (3, *, -4): its top face spans pixels 156 to
    // 185 across, its bottom face 151 to 175.
    int yellow = 0;
    for (int y = 140; y < 215; ++y) {
        for (int x = 140; x < 200; ++x) {
            yellow += Rgb(rows, x, y) == "255 255 0" ? 1 : 0;
        }
    }
    EXPECT_GT(yellow, 80);
}

TEST_F(DebugDrawWindowTest, ProjectsWorldPointsToThePixelsHoldingThem)
{
    LookDown();
    const struct {
        vector3df point;
        bool seen;
        vector2di pixel;
    } cases[] = {
        {vector3df(0, 0, 0), true, vector2di(128, 128)},
        // Half a pixel past 192 and short of 64.
        {vector3df(5.0390625f, 0, 0), true, vector2di(192, 128)},
        {vector3df(0, 0, 4.9609375f), true, vector2di(128, 64)},
        // Off the screen still projects.
        {vector3df(-19.9609375f, 0, 0), true, vector2di(-128, 128)},
        // Nearer the eye an offset moves further out: 5 units below the eye,
        // x = 2.5 is already half the screen out (this point half a pixel
        // past 193).
        {vector3df(2.55859375f, 5, 0), true, vector2di(193, 128)},
        // On the eye's plane and behind it.
        {vector3df(3, 10, 0), false, vector2di(-1, -1)},
        {vector3df(0, 20, 0), false, vector2di(-1, -1)},
    };
    for (const auto& c : cases) {
        vector2di pixel(-1, -1);
        EXPECT_EQ(RenderUtils::ProjectToScreen(driver, c.point, pixel), c.seen) << c.point.X << " " << c.point.Y;
        if (c.seen) {
            EXPECT_EQ(pixel, c.pixel) << c.point.X << " " << c.point.Y << " " << c.point.Z;
        }
    }

    // Just in front of the eye's plane a point lands far off to the right,
    // further than an int could hold unchecked, and stays on its row.
    vector2di far(-1, -1);
    ASSERT_TRUE(RenderUtils::ProjectToScreen(driver, vector3df(1000, std::nextafter(10.0f, 0.0f), 0), far));
    EXPECT_GT(far.X, 1000000);
    EXPECT_EQ(far.Y, 128);

    // A drawn point and its projection agree.
    ASSERT_TRUE(driver->beginScene());
    Clear();
    LookDown();
    RenderUtils::DrawDebugTriangle(
        driver, tessel::core::triangle3df(vector3df(1, 0, 1), vector3df(5, 0, 1), vector3df(1, 0, 5)),
        SColor(255, 0, 255, 0));
    const std::vector<tessel::u8> rows = Read();
    driver->endScene();
    vector2di inside;
    ASSERT_TRUE(RenderUtils::ProjectToScreen(driver, vector3df(2, 0, 2), inside));
    EXPECT_EQ(Rgb(rows, inside.X, inside.Y), "0 255 0");
}

TEST_F(DebugDrawWindowTest, TextStartsANewLineAtEachLineFeed)
{
    const std::string fontPath = zktest::SystemFont("DejaVuSans.ttf");
    boost::intrusive_ptr<tessel::io::IReadFile> file = device->getFileSystem()->createAndOpenFile(fontPath.c_str());
    ASSERT_TRUE(file) << fontPath;
    boost::intrusive_ptr<tessel::gui::CGUITTFontFace> face(new tessel::gui::CGUITTFontFace(file.get()));
    boost::intrusive_ptr<tessel::gui::CGUITTFont> font(new tessel::gui::CGUITTFont(driver, face.get(), 16));
    const int line = font->getDimension(L"W").Height;
    ASSERT_GT(line, 10);

    const struct {
        const wchar_t* text;
        vector2di size;
    } measures[] = {
        {L"WW", vector2di(font->getDimension(L"WW").Width, line)},
        {L"W\nWWW", vector2di(font->getDimension(L"WWW").Width, 2 * line)},
        {L"WWW\nW", vector2di(font->getDimension(L"WWW").Width, 2 * line)},
        {L"\nW\n", vector2di(font->getDimension(L"W").Width, 3 * line)},
        {L"", vector2di(0, 0)},
    };
    for (const auto& m : measures) {
        EXPECT_EQ(RenderUtils::MeasureDebugText(driver, font.get(), m.text), m.size);
    }

    ASSERT_TRUE(driver->beginScene());
    Clear();
    RenderUtils::DrawDebugText(driver, font.get(), vector2di(40, 50), SColor(255, 255, 255, 255), L"\nWW\n");
    const std::vector<tessel::u8> rows = Read();
    driver->endScene();
    // The first line is empty: the letters start one line down and end
    // within the second; unhinted glyphs may shade the baseline row, which
    // closes the second line.
    int lit = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            if (Rgb(rows, x, y) == "0 0 0") {
                continue;
            }
            ++lit;
            EXPECT_GE(y, 50 + line) << x;
            EXPECT_LE(y, 50 + 2 * line) << x;
            EXPECT_GE(x, 39) << y;
        }
    }
    EXPECT_GT(lit, 20);
}

}  // namespace debugdrawwindowtest
