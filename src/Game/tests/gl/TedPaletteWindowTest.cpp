// The track editor's palette popup drawn on Mesa and read back: labels in
// the palette blue, the open row's items black, the highlighted one grey,
// each with its text inside its box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/TrackEditor/UIPopup.h"
#include "GameWindowTest.h"
#include "tessel/gui/CGUITTFont.h"
#include "tessel/gui/CGUITTFontFace.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/io/IReadFile.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/IVideoDriver.h"
#include "zktest/SystemFont.h"

namespace tedpalettewindowtest {

using tessel::core::recti;
using tessel::core::vector2di;
using tessel::video::SColor;

constexpr int kSize = 256;

// Three labels; the first opens to three items.
struct ThreeLabels : UIPopup {
    void FillCategories(UIWindow* node) override { UIText::AddItems(font.get(), node, {"Roads", "Props", "Trees"}); }
    void FillCategory(UINode* node) override
    {
        if (UINode::IndexInParent(node) == 0) {
            UIText::AddItems(font.get(), node, {"W1", "W2", "W3"});
        }
    }
};

class TedPaletteWindowTest : public gamewindowtest::GameWindowTest {
protected:
    TedPaletteWindowTest() : GameWindowTest("ted_palette_window", kSize, kSize) {}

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
std::string Rgb(const std::vector<tessel::u8>& rows, vector2di at)
{
    const tessel::u8* p = rows.data() + (static_cast<size_t>(at.Y) * kSize + at.X) * 4;
    return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
}

// Pixels inside the node's box whose colour is none of the box's: its text.
int TextPixels(const std::vector<tessel::u8>& rows, UINode* node, const std::string& box)
{
    const vector2di corner = UINode::AbsolutePosition(node);
    const vector2di size = node->AsWindow()->size;
    int count = 0;
    for (int y = corner.Y; y < corner.Y + size.Y; ++y) {
        for (int x = corner.X; x < corner.X + size.X; ++x) {
            count += Rgb(rows, vector2di(x, y)) != box ? 1 : 0;
        }
    }
    return count;
}

TEST_F(TedPaletteWindowTest, BoxesShowTheirFlagsColours)
{
    ThreeLabels popup;
    popup.Init(driver, vector2di(kSize, kSize));
    const std::string fontPath = zktest::SystemFont("DejaVuSans.ttf");
    boost::intrusive_ptr<tessel::io::IReadFile> file = device->getFileSystem()->createAndOpenFile(fontPath.c_str());
    ASSERT_TRUE(file) << fontPath;
    boost::intrusive_ptr<tessel::gui::CGUITTFontFace> face(new tessel::gui::CGUITTFontFace(file.get()));
    popup.font = new tessel::gui::CGUITTFont(driver, face.get(), 12);

    popup.Open(vector2di(128, 128));
    UINode* roads = popup.root->firstChild;
    UINode* props = roads->nextSibling;
    const vector2di roadsCentre = UINode::AbsolutePosition(roads) + vector2di(roads->AsWindow()->size.X / 2, 4);
    popup.Update(roadsCentre);
    ASSERT_EQ(UINode::ChildCount(roads), 3);
    UINode* highlighted = popup.GetHighlighted();
    ASSERT_NE(highlighted, nullptr);
    UINode* plainItem = highlighted == roads->firstChild ? UINode::LastChild(roads) : roads->firstChild;

    ASSERT_TRUE(driver->beginScene());
    driver->setClearColor(SColor(255, 0, 60, 0));
    driver->clearBuffers(3);
    popup.Draw();
    const std::vector<tessel::u8> rows = Read();
    driver->endScene();

    const struct {
        const char* name;
        UINode* node;
        const char* box;
    } boxes[] = {
        {"a plain label", props, "45 111 188"},
        {"the highlighted item", highlighted, "128 128 128"},
        {"an item", plainItem, "0 0 0"},
    };
    for (const auto& b : boxes) {
        const vector2di corner = UINode::AbsolutePosition(b.node);
        const vector2di size = b.node->AsWindow()->size;
        // The corners lie in the inset, clear of the text.
        EXPECT_EQ(Rgb(rows, corner + vector2di(1, 1)), b.box) << b.name;
        EXPECT_EQ(Rgb(rows, corner + size - vector2di(2, 2)), b.box) << b.name;
        EXPECT_EQ(Rgb(rows, corner + vector2di(-1, size.Y / 2)), "0 60 0") << b.name << " stops at its edge";
        EXPECT_GT(TextPixels(rows, b.node, b.box), 10) << b.name << " shows its text";
    }
    // The opened label draws no box of its own: its corner shows the clear
    // colour unless an item covers it.
    EXPECT_EQ(roads->flags, UINode::kFrameless);
    // Outside the ring, the clear colour.
    EXPECT_EQ(Rgb(rows, vector2di(2, 2)), "0 60 0");
}

}  // namespace tedpalettewindowtest
