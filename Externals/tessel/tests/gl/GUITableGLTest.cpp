#include <gtest/gtest.h>

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "GLTestWindow.h"
#include "GUIOpaqueSkin.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/CGUITable.h"
#include "tessel/gui/IGUIScrollBar.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/video/CImage.h"
#include "zkf/input/InputEvents.h"
#include "zktest/TempFolder.h"
#include "zktest/tessel/DefaultEffects.h"

namespace {

using namespace tessel;
using core::recti;
using video::CImage;
using video::SColor;

constexpr int kTableWindowSize = 128;

// A table at (8, 8)-(120, 100) with two columns 40 wide, drawn by the
// device's environment with the stand-in skin and read back.
class GUITableGLTest : public gltest::GLWindowTest {
protected:
    GUITableGLTest() { window.size = kTableWindowSize; }
    void SetUp() override
    {
        gltest::GLWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(zktest::tessel::InstallDefaultEffects(driver, effects));
        environment = device->getGUIEnvironment();
        ASSERT_NE(environment, nullptr);
        skin = gltest::useOpaqueClassicSkin(*environment);
        ASSERT_NE(skin, nullptr);
        element = environment->addTable(recti(8, 8, 120, 100));
        table = static_cast<gui::CGUITable*>(element.get());
        table->addColumn(L"A");
        table->addColumn(L"B");
        table->setColumnWidth(0, 40);
        table->setColumnWidth(1, 40);
        ASSERT_GT(table->getItemHeight(), 4);
    }
    void TearDown() override
    {
        element = nullptr;
        if (environment != nullptr) {
            environment->clear();
        }
        gltest::GLWindowTest::TearDown();
    }

    void addRows(int count)
    {
        for (int i = 0; i < count; ++i) {
            const u32 row = static_cast<u32>(table->getRowCount());
            table->addRow(row);
            table->setCellText(row, 0, L"x");
            table->setCellText(row, 1, L"y");
        }
    }
    // Selects a row as a click does.
    void clickRow(int row)
    {
        const s32 y = 9 + table->getItemHeight() + 1 + row * table->getItemHeight() + 2;
        for (int type : {zkf::IET_MOUSE_BTN_DOWN, zkf::IET_MOUSE_BTN_UP}) {
            zkf::MouseEvent event(type);
            event.mButton = zkf::MOUSE_BUTTON_LEFT;
            event.mX = 60;
            event.mY = static_cast<int16_t>(y);
            table->OnEvent(event);
        }
    }
    boost::intrusive_ptr<CImage> drawGUI()
    {
        EXPECT_TRUE(driver->beginScene());
        driver->setClearColor(kClear);
        driver->clearBuffers(3);
        driver->begin2DMode();
        environment->drawAll();
        driver->end2DMode();
        boost::intrusive_ptr<CImage> image = driver->captureScreen(recti());
        driver->endScene();
        return image;
    }
    static SColor pixel(const CImage& image, int x, int y)
    {
        const u8* p = image.getData() + y * image.getPitch() + x * 4;
        return SColor(255, p[0], p[1], p[2]);
    }
    static bool near(SColor a, SColor b)
    {
        const auto close = [](u32 x, u32 y) { return (x > y ? x - y : y - x) <= 1; };
        return close(a.getRed(), b.getRed()) && close(a.getGreen(), b.getGreen()) && close(a.getBlue(), b.getBlue());
    }
    void expectColour(const CImage& image, int x, int y, SColor expected, const char* what)
    {
        const SColor got = pixel(image, x, y);
        EXPECT_TRUE(near(got, expected)) << what << " at " << x << "," << y << ": " << std::hex << got.color << " not "
                                         << expected.color;
    }
    int countColour(const CImage& image, SColor colour) const
    {
        int count = 0;
        for (int y = 0; y < kTableWindowSize; ++y) {
            for (int x = 0; x < kTableWindowSize; ++x) {
                count += near(pixel(image, x, y), colour) ? 1 : 0;
            }
        }
        return count;
    }

    const SColor kClear{255, 10, 20, 30};
    zktest::TempFolder folder{"gui_table_gl"};
    std::string effects = folder / "DefaultEffects.bdae";
    gui::CGUIEnvironment* environment = nullptr;
    gui::IGUISkin* skin = nullptr;
    boost::intrusive_ptr<gui::IGUITable> element;
    gui::CGUITable* table = nullptr;
};

TEST_F(GUITableGLTest, TheSelectedRowIsHighlightedWithinItsRectangle)
{
    addRows(3);
    // The selected row holds no text, so the highlight shows whole.
    table->setCellText(1, 0, L"");
    table->setCellText(1, 1, L"");
    clickRow(1);
    ASSERT_EQ(table->getSelected(), 1);
    ASSERT_FALSE(table->getVerticalScrollBar()->isVisible());
    const boost::intrusive_ptr<CImage> image = drawGUI();
    ASSERT_TRUE(image);

    const SColor highlight = skin->getColor(gui::IGUISkin::kHighlightBackgroundColor);
    const SColor line = skin->getColor(gui::IGUISkin::kShadowColor);
    const SColor face = skin->getColor(gui::IGUISkin::kFaceColor);
    const s32 h = table->getItemHeight();
    // Rows run from x 9 to 89 (two columns of 40) under the header.
    const s32 top0 = 9 + h + 1;
    const s32 top1 = top0 + h;
    const s32 top2 = top1 + h;
    // The highlight, corner to corner; the column line at x 9 lies over it.
    expectColour(*image, 10, top1, highlight, "upper left");
    expectColour(*image, 88, top1, highlight, "upper right");
    expectColour(*image, 10, top1 + h - 1, highlight, "lower left");
    expectColour(*image, 88, top1 + h - 1, highlight, "lower right");
    expectColour(*image, 44, top1 + h / 2, highlight, "middle");
    // Just outside it.
    expectColour(*image, 44, top1 - 1, line, "the line under row 0");
    expectColour(*image, 44, top2, kClear, "the first pixel row of row 2");
    expectColour(*image, 90, top1 + 2, kClear, "right of the rows");
    // The column lines at x 9 and 49 cross it; nothing else is highlighted.
    EXPECT_EQ(countColour(*image, highlight), 78 * h);
    // Grid lines: under each unselected row, and at each column's start.
    expectColour(*image, 44, top2 + h - 1, line, "the line under row 2");
    expectColour(*image, 49, top2 + 3, line, "the line at column 1's start");
    expectColour(*image, 9, top0 + 3, line, "the line at column 0's start");
    expectColour(*image, 49, top1 + 3, line, "the column line over the highlight");
    // The header's panes, and the rest of the header right of the columns.
    expectColour(*image, 45, 10, face, "column 0's header");
    expectColour(*image, 85, 10, face, "column 1's header");
    expectColour(*image, 110, 10, face, "the header's rest");
    expectColour(*image, 110, top2 + 3, kClear, "below the header's rest");
}

TEST_F(GUITableGLTest, RowsScrolledOutOfViewAreNotDrawn)
{
    addRows(12);
    clickRow(0);
    ASSERT_EQ(table->getSelected(), 0);
    gui::IGUIScrollBar* bar = table->getVerticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    const SColor highlight = skin->getColor(gui::IGUISkin::kHighlightBackgroundColor);
    boost::intrusive_ptr<CImage> image = drawGUI();
    ASSERT_TRUE(image);
    EXPECT_GT(countColour(*image, highlight), 0);

    bar->setPos(bar->getMax());
    image = drawGUI();
    ASSERT_TRUE(image);
    EXPECT_EQ(countColour(*image, highlight), 0);
    // The last row is in view, its line at its bottom.
    const s32 h = table->getItemHeight();
    const s32 lastBottom = 9 + h + 1 + 12 * h - bar->getPos();
    EXPECT_LE(lastBottom, 100);
    expectColour(*image, 44, lastBottom - 1, skin->getColor(gui::IGUISkin::kShadowColor), "the last row's line");
}

}  // namespace
