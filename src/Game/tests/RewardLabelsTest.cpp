/*
 * Tests the sprites and floating reward labels by what they draw and when the labels end. A driver
 * and a font write draw calls down as strings, and a projection double turns world coordinates
 * straight into pixels, so expected positions can be worked out by hand. The fixture wires these
 * into a Game and a screen of known size. Tests then step labels with explicit milliseconds, or
 * draw them and compare the record, which has to be cleared first where only the next draw counts.
 * The state stack and the data manager are shared singletons, torn down after each test.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/States/GS_StateBase.h"
#include "Modules/FlyingText/FlyingText.h"
#include "Sprite/SimpleSprite.h"
#include "WorkingFolder.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "tessel/gui/IGUIFont.h"
#include "tessel/scene/CCollisionManager.h"
#include "tessel/video/C2DDrawer.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CScreenRenderTarget.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/STextureDesc.h"
#include "zktest/TempFolder.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace rewardlabelstest {

using tessel::core::dimension2di;
using tessel::core::recti;
using tessel::core::vector2di;
using tessel::core::vector3df;
using tessel::video::SColor;
using ZKLegacy::System::gxStateStack;

std::string Text(const recti& r)
{
    return std::to_string(r.UpperLeftCorner.X) + "," + std::to_string(r.UpperLeftCorner.Y) + "-" +
           std::to_string(r.LowerRightCorner.X) + "," + std::to_string(r.LowerRightCorner.Y);
}

// Writes down the textured rectangles the 2D drawer hands it.
class RecordingDriver : public tessel::video::CNullDriver {
public:
    RecordingDriver() : CNullDriver(nullptr) {}
    // Colour and clip rectangle are left out of the record, so an expectation on an image line
    // says nothing about either.
    void draw2DImageImpl(const recti& destination, const recti& source, const SColor*, const recti*) override
    {
        calls.push_back("image " + Text(destination) + " from " + Text(source));
    }
    std::vector<std::string> calls;
};

// Every character 8 x 12 pixels; drawing goes to the driver's record.
class RecordingFont : public tessel::gui::IGUIFont {
public:
    explicit RecordingFont(RecordingDriver& driver) : mDriver(driver) {}
    // Records the length of the text instead of its characters, and just the upper left corner of
    // the position. "10" at (492, 294) in opaque white becomes "text 2 at 492,294 ffffffff", alpha
    // first.
    void draw(const wchar_t* text, const recti& position, SColor color, bool, bool, const recti*) override
    {
        // Eight hex digits and the terminator need 9 of the 16 characters.
        char colour[16];
        std::snprintf(colour, sizeof(colour), "%08x", color.color);
        mDriver.calls.push_back("text " + std::to_string(std::wcslen(text)) + " at " +
                                std::to_string(position.UpperLeftCorner.X) + "," +
                                std::to_string(position.UpperLeftCorner.Y) + " " + colour);
    }
    dimension2di getDimension(const wchar_t* text) const override
    {
        return dimension2di(8 * static_cast<int>(std::wcslen(text)), 12);
    }

private:
    // A plain reference holds no count on the driver, so the driver must outlive the font. The
    // fixture declares the driver first and therefore releases its font first.
    RecordingDriver& mDriver;
};

// Projects a world position to the screen as (x, y); counts its calls.
class ProjectionDouble : public tessel::scene::CCollisionManager {
public:
    explicit ProjectionDouble(tessel::video::IVideoDriver* driver) : CCollisionManager(nullptr, driver) {}
    // Drops Z, ignores the camera and cuts fractions off. A test changes `shift` between two draws
    // to make a label's projection move without touching the label.
    vector2di getScreenPointFromPosition(const vector3df& position, tessel::scene::ICameraSceneNode*) override
    {
        ++calls;
        return vector2di(static_cast<int>(position.X), static_cast<int>(position.Y)) + shift;
    }
    vector2di shift{0, 0};
    int calls = 0;
};

// Keeps the reported values in order of arrival, so a reward given twice would show as two
// entries.
class RewardState : public GS_StateBase {
public:
    void OnRewardArrived(int32_t value) override { rewards.push_back(value); }
    std::vector<int32_t> rewards;
};

// A 1136 x 640 screen with a 2D drawer, a projection double and a font.
class RewardLabelsTest : public ::testing::Test {
protected:
    RewardLabelsTest()
    {
        SetScreen(dimension2di(1136, 640));
        mGame.SetVideoDriver(mDriver.get());
        mGame.SetCollisionManager(mProjection.get());
    }
    // This body runs before the members are destroyed, so both singletons go while the driver,
    // textures and game still exist. Without it, values such as the coin lifetime one test sets
    // could reach the next test.
    ~RewardLabelsTest() override
    {
        gxStateStack::DestroyInstance();
        DataManager::DestroyInstance();
    }

    // Replaces the current render target instead of stacking another on it, since a test may call
    // this once per case. The driver's own size and the target's size are changed together.
    void SetScreen(const dimension2di& size)
    {
        mDriver->onResize(size);
        if (mDriver->getCurrentRenderTarget() != nullptr) {
            mDriver->popRenderTarget();
        }
        mDriver->pushRenderTarget(new tessel::video::CScreenRenderTarget(mDriver.get(), size));
    }
    void AddTexture(const char* name, int width, int height)
    {
        tessel::video::STextureDesc desc;
        desc.width = width;
        desc.height = height;
        // The registry does not keep a texture alive; the test does.
        mTextures.push_back(mDriver->getTextureManager()->addTexture(name, desc));
        // A fatal assertion leaves only this helper; the calling test carries on after it.
        ASSERT_TRUE(mTextures.back());
    }
    // Makes `state` the stack's current state.
    void MakeCurrent(GS_StateBase* state)
    {
        // PushState only queues the state; the Update that follows makes it current.
        gxStateStack::GetInstance()->PushState(state);
        gxStateStack::GetInstance()->Update(16);
    }

    // Declaration order matters from here on: the working folder needs the temporary folder's
    // path, and the drawer, projection and font need the driver. Destruction runs in reverse.
    zktest::TempFolder mFolder{"reward-labels"};
    WorkingFolder mWorking{mFolder.Path()};
    zktest::tessel::SharedStringHeapScope mHeap;
    boost::intrusive_ptr<RecordingDriver> mDriver{new RecordingDriver()};
    boost::intrusive_ptr<tessel::video::C2DDrawer> mDrawer{new tessel::video::C2DDrawer(mDriver.get())};
    boost::intrusive_ptr<ProjectionDouble> mProjection{new ProjectionDouble(mDriver.get())};
    boost::intrusive_ptr<RecordingFont> mFont{new RecordingFont(*mDriver)};
    std::vector<boost::intrusive_ptr<tessel::video::ITexture>> mTextures;
    // Declared last and so destroyed first, while the driver and projection handed to it as raw
    // pointers are still there.
    Game mGame;
};

TEST_F(RewardLabelsTest, SpritesCoverTheScreenCentred)
{
    struct Case {
        dimension2di screen;
        dimension2di picture;
        const char* destination;
    };
    // Second row: 1024 x 768 widened to 1136 becomes 852 high, and (640 - 852) / 2 puts the top at
    // -106. Third row: 1080 x 640 is centred on 1024 x 768, so 28 pixels overhang at each side
    // while 64 rows stay free above and below.
    const Case cases[] = {
        {{1136, 640}, {1136, 640}, "0,0-1136,640"},
        {{1136, 640}, {1024, 768}, "0,-106-1136,746"},
        {{1024, 768}, {960, 640}, "-28,64-1052,704"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        EXPECT_EQ(Text(CSimpleSprite::FitToScreen(c.screen, c.picture)), c.destination);
        SetScreen(c.screen);
        // The size in the name keeps the cases apart, as textures of earlier cases are still held
        // by the fixture.
        const std::string name =
            "picture" + std::to_string(c.picture.Width) + "x" + std::to_string(c.picture.Height) + ".png";
        AddTexture(name.c_str(), c.picture.Width, c.picture.Height);
        // The 32 x 32 rectangle passed here must not survive: once the texture is found, the
        // fitted rectangle takes its place.
        CSimpleSprite sprite("loading", name.c_str(), recti(0, 0, 32, 32));
        ASSERT_TRUE(sprite.IsValid());
        EXPECT_EQ(Text(sprite.GetDestination()), c.destination);
        EXPECT_EQ(sprite.GetTexture()->getMinFilter(), tessel::video::ETF_NEAREST);
        EXPECT_EQ(sprite.GetTexture()->getMagFilter(), tessel::video::ETF_NEAREST);
        mDriver->calls.clear();
        sprite.Draw();
        // DrawAt ignores the fitted rectangle and uses the picture's own size: 1024 x 768 at (5,
        // 6) ends at (1029, 774).
        sprite.DrawAt(5, 6);
        const std::string source = "0,0-" + std::to_string(c.picture.Width) + "," + std::to_string(c.picture.Height);
        EXPECT_EQ(mDriver->calls, (std::vector<std::string>{
                                      "image " + std::string(c.destination) + " from " + source,
                                      "image 5,6-" + std::to_string(5 + c.picture.Width) + "," +
                                          std::to_string(6 + c.picture.Height) + " from " + source,
                                  }));
    }
}

// With no texture to fit, the sprite keeps the rectangle it was given, and all three ways of
// drawing must leave the record empty.
TEST_F(RewardLabelsTest, ASpriteWithoutItsTextureDrawsNothing)
{
    CSimpleSprite sprite("missing", "no such picture.png", recti(1, 2, 3, 4));
    EXPECT_FALSE(sprite.IsValid());
    EXPECT_EQ(Text(sprite.GetDestination()), "1,2-3,4");
    sprite.Draw();
    sprite.DrawAt(0, 0);
    sprite.DrawAt(0, 0, 2.0f);
    EXPECT_TRUE(mDriver->calls.empty());
}

TEST_F(RewardLabelsTest, APlainLabelRisesForOneSecondAndGoes)
{
    FlyingText texts;
    texts.Add(vector3df(568, 320, 0), L"Hello", 2);
    FlyingText::Label& label = texts.GetLabel(0);
    EXPECT_EQ(label.icon, nullptr);
    EXPECT_EQ(label.lastScreenPosition, FlyingText::kNeverDrawn);
    struct Step {
        float dt;
        float offset;
        int labels;
    };
    // Times are in milliseconds and up is negative: 20 pixels a second gives -5 after 250 ms. At
    // exactly 1000 ms the label is still there; the next millisecond removes it.
    const Step steps[] = {{250, -5, 1}, {250, -10, 1}, {500, -20, 1}, {1, 0, 0}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.dt);
        texts.Update(step.dt);
        ASSERT_EQ(texts.GetLabelCount(), step.labels);
        if (step.labels > 0) {
            EXPECT_FLOAT_EQ(texts.GetLabel(0).verticalOffset, step.offset);
        }
    }
}

TEST_F(RewardLabelsTest, CoinLabelsLiveAsLongAsTheDataSays)
{
    DataManager::GetInstance()->SetCoinTextLifetime(300.0f);
    FlyingText texts;
    texts.Add(vector3df(0, 0, 0), L"+5", FlyingText::kCoins);
    // No such icon file here: the label goes on without one.
    ASSERT_NE(texts.GetLabel(0).icon, nullptr);
    EXPECT_FALSE(texts.GetLabel(0).icon->IsValid());
    EXPECT_EQ(texts.GetLabel(0).backing, nullptr);
    // The lifetime has to be exceeded, not just reached: the label survives 300 ms and goes at
    // 301.
    texts.Update(300);
    EXPECT_EQ(texts.GetLabelCount(), 1);
    texts.Update(1);
    EXPECT_EQ(texts.GetLabelCount(), 0);
}

TEST_F(RewardLabelsTest, AnExperienceLabelRisesHoldsAndFliesToTheCorner)
{
    auto* state = new RewardState();
    MakeCurrent(state);
    FlyingText texts;
    texts.Add(vector3df(568, 320, 0), L"+3", FlyingText::kExperience);
    // The reward comes from this field, not from the text: 25 is reported although the label reads
    // "+3".
    texts.GetLabel(0).value = 25;
    struct Step {
        float dt;
        int phase;
        float offset;
    };
    // Twenty times as fast for a fiftieth of the time: 8 pixels in 20 ms.
    const Step steps[] = {{20, 0, -8}, {1, 1, -8.4f}, {800, 1, -8.4f}, {1, 2, -8.4f}};
    // A phase ends when its time is exceeded. At 20 ms the label still rises; the 21st adds its
    // 0.4 pixel and starts the hold. After 800 ms of holding, one more starts the flight, with the
    // offset not yet changed.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.dt);
        texts.Update(step.dt);
        ASSERT_EQ(texts.GetLabelCount(), 1);
        EXPECT_EQ(texts.GetLabel(0).phase, step.phase);
        EXPECT_FLOAT_EQ(texts.GetLabel(0).verticalOffset, step.offset);
    }
    int frames = 0;
    // The cap of 1000 frames, 16 seconds of label time, turns a label that never arrives into a
    // failure instead of a hang.
    while (texts.GetLabelCount() > 0 && frames < 1000) {
        const FlyingText::Label& label = texts.GetLabel(0);
        // The double projects the start to (568, 320), so adding the offsets gives the screen
        // position. A label found inside the corner here would have outlived the update that
        // brought it there.
        const float x = 568 + label.horizontalOffset;
        const float y = 320 + label.verticalOffset;
        // Not yet in the corner: left of 1136 x 100 / 1024 and above 640 x 100 / 768.
        EXPECT_FALSE(x < 110.9375f && y < 83.33333f) << frames;
        texts.Update(16);
        ++frames;
    }
    EXPECT_LT(frames, 1000);
    EXPECT_EQ(state->rewards, (std::vector<int32_t>{25}));
}

TEST_F(RewardLabelsTest, NoStateHearsOfClearedLabelsOrWhileReleased)
{
    struct Case {
        const char* name;
        bool clear;
        bool release;
    };
    const Case cases[] = {
        {"cleared during the flight", true, false},
        {"the state is being released", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* state = new RewardState();
        MakeCurrent(state);
        FlyingText texts;
        texts.Add(vector3df(568, 320, 0), L"+3", FlyingText::kExperience);
        // Skips the rise and the hold, so the update below already belongs to the flight.
        texts.GetLabel(0).phase = FlyingText::kFlying;
        texts.Update(16);
        if (c.clear) {
            texts.Clear();
        }
        if (c.release) {
            // The state stays on the stack here, so the label finishes its flight with a current
            // state present that must not be told.
            state->Release();
        }
        // After Clear no label is left and this loop does not run; in the other case it carries
        // the flight to its end.
        for (int frame = 0; frame < 1000 && texts.GetLabelCount() > 0; ++frame) {
            texts.Update(16);
        }
        EXPECT_EQ(texts.GetLabelCount(), 0);
        EXPECT_TRUE(state->rewards.empty());
        // Gives the next case a fresh stack. `state` must not be used after this.
        gxStateStack::DestroyInstance();
    }
}

TEST_F(RewardLabelsTest, LabelsDrawAtTheirProjectionThenAverageIt)
{
    // Registered before the labels are added, because the experience label already has its icon
    // sprite when Add returns.
    AddTexture("XP-star.png", 32, 32);
    FlyingText texts;
    texts.SetFont(mFont.get());
    texts.Add(vector3df(500, 300, 0), L"10", 2);
    texts.Add(vector3df(100, 100, 0), L"+3", FlyingText::kExperience);
    mDriver->calls.clear();
    // Labels draw in the order they were added, each shadow before its text so that the text lies
    // on top, and the icon last.
    texts.Draw();
    // "10" is 16 x 12: its corner is 8 left and 6 above the point; the
    // shadow 2 pixels right and down, black at alpha 155.
    // The icon sits half a "1" left of the text and 17 pixels above it.
    EXPECT_EQ(mDriver->calls, (std::vector<std::string>{
                                  "text 2 at 494,296 9b000000",
                                  "text 2 at 492,294 ffffffff",
                                  "text 2 at 94,96 9b000000",
                                  "text 2 at 92,94 ffffffff",
                                  "image 88,77-120,109 from 0,0-32,32",
                              }));
    EXPECT_EQ(texts.GetLabel(0).lastScreenPosition, vector2di(500, 300));
    // The second projection is (600, 351). Its mean with the stored (500, 300) is (550, 325.5),
    // and the half is dropped. The first draw had nothing to average with and took its projection
    // as it was.
    mProjection->shift = vector2di(100, 51);
    texts.Draw();
    EXPECT_EQ(texts.GetLabel(0).lastScreenPosition, vector2di(550, 325));
    // Two labels drawn twice: one projection per label and draw.
    EXPECT_EQ(mProjection->calls, 4);
    EXPECT_EQ(FlyingText::LabelFontSize(1136), 57);
}

TEST_F(RewardLabelsTest, FixedLabelsSkipTheProjection)
{
    FlyingText texts;
    texts.SetFont(mFont.get());
    texts.Add(vector3df(500, 300, 0), L"1", 2);
    texts.GetLabel(0).fixedOnScreen = true;
    texts.GetLabel(0).fixedScreenPosition = vector2di(40, 50);
    mDriver->calls.clear();
    texts.Draw();
    // "1" is 8 x 12, so its corner is 4 left of and 6 above (40, 50), with the shadow 2 further
    // right and down. The world position (500, 300) plays no part.
    EXPECT_EQ(mDriver->calls, (std::vector<std::string>{"text 1 at 38,46 9b000000", "text 1 at 36,44 ffffffff"}));
    EXPECT_EQ(mProjection->calls, 0);
}

}  // namespace rewardlabelstest
