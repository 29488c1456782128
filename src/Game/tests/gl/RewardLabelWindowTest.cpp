#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Game.h"
#include "GameWindowTest.h"
#include "Modules/FlyingText/FlyingText.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/io/IReadFile.h"
#include "tessel/scene/CCollisionManager.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/IVideoDriver.h"
#include "zktest/SystemFont.h"

namespace {

using tessel::core::vector2di;

// The label font grows with the screen width (a 512-pixel window gives
// 26-pixel digits): a narrower window draws strokes too thin to hold a
// fully covered pixel.
constexpr int kWidth = 512;
constexpr int kHeight = 256;
// The face the sample data ships as the game's label font.
constexpr const char* kFontFace = "DejaVuSans-BoldOblique.ttf";

// Every world position lands at the middle of the window.
class CentreProjection : public tessel::scene::CCollisionManager {
public:
    explicit CentreProjection(tessel::video::IVideoDriver* driver) : CCollisionManager(nullptr, driver) {}
    vector2di getScreenPointFromPosition(const tessel::core::vector3df&, tessel::scene::ICameraSceneNode*) override
    {
        return vector2di(kWidth / 2, kHeight / 2);
    }
};

// The labels draw through the engine's default 2D effects, which the
// window's frame installs.
class RewardLabelWindowTest : public gamewindowtest::GameWindowTest {
protected:
    RewardLabelWindowTest() : GameWindowTest("reward_label_window", kWidth, kHeight) {}

    void SetUp() override
    {
        GameWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        projection = new CentreProjection(driver);
        game->SetCollisionManager(projection.get());
        const std::string fontPath = zktest::SystemFont(kFontFace);
        boost::intrusive_ptr<tessel::io::IReadFile> font = device->getFileSystem()->createAndOpenFile(fontPath.c_str());
        ASSERT_TRUE(font) << fontPath;
        game->SetFontFile(font.get());
    }
    void TearDown() override
    {
        game.reset();
        projection = nullptr;
        GameWindowTest::TearDown();
    }

    // R, G, B, A of the window pixel (x, y), counted from the top.
    const tessel::u8* Pixel(const std::vector<tessel::u8>& rows, int x, int y) const
    {
        return rows.data() + (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4;
    }

    boost::intrusive_ptr<CentreProjection> projection;
};

TEST_F(RewardLabelWindowTest, ALabelShowsWhiteTextOverItsShadow)
{
    FlyingText texts;
    ASSERT_NE(texts.GetFont(), nullptr);
    texts.Add(tessel::core::vector3df(0, 0, 0), L"88", 2);
    // A grey background shows the shadow's alpha.
    ASSERT_TRUE(driver->beginScene());
    driver->setClearColor(tessel::video::SColor(255, 100, 100, 100));
    driver->clearBuffers(3);
    // A red square in the corner tells a missing 2D path from a missing label.
    driver->begin2DMode();
    driver->draw2DRectangle(tessel::video::SColor(255, 255, 0, 0), tessel::core::recti(0, 0, 4, 4));
    driver->end2DMode();
    texts.Draw();
    driver->flush(tessel::video::EFF_DRAW_PENDING_BATCH | tessel::video::EFF_FLUSH_COMMANDS);
    std::vector<tessel::u8> rows(static_cast<size_t>(kWidth) * kHeight * 4);
    ASSERT_TRUE(driver->readPixelsChecked(tessel::core::recti(0, 0, kWidth, kHeight), tessel::video::EPF_R8G8B8A8, 0,
                                          rows.data(), 0, 0, false));
    driver->endScene();
    const tessel::u8* corner = Pixel(rows, 1, 1);
    ASSERT_EQ(corner[0], 255) << "no 2D rectangle was drawn";
    ASSERT_EQ(corner[1], 0) << "no 2D rectangle was drawn";

    // The shadow is the text moved 2 pixels right and down: where the text
    // is fully drawn and the pixel 2 up and left of it is background, the
    // pixel shows the shadow alone: black at alpha 155 over grey 100 gives
    // 100 x 100 / 255 = 39.
    int white = 0;
    int shadow = 0;
    for (int y = 8; y < kHeight; ++y) {
        for (int x = 8; x < kWidth; ++x) {
            const tessel::u8* p = Pixel(rows, x, y);
            if (p[0] == 255 && p[1] == 255 && p[2] == 255) {
                ++white;
            }
            const tessel::u8* text = Pixel(rows, x - 2, y - 2);
            if (p[0] >= 37 && p[0] <= 41 && p[1] == p[0] && p[2] == p[0] && text[0] > 200) {
                ++shadow;
            }
        }
    }
    EXPECT_GT(white, 20);
    EXPECT_GT(shadow, 10);
}

}  // namespace
