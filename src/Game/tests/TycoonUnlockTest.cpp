// The expansion purchase's yes/no popup over the kit's movie on the game's
// UI host without a window: its panel while it is up, the answer each
// button leaves in the state below, and the tutorial's lesson that opens it
// and allows no "no".
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "Game/Flash/FlashManager.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_TycoonShop.h"
#include "Game/States/GS_TycoonUnlock.h"
#include "Game/Tutorial/TutorialManager.h"
#include "KitMovie.h"
#include "MovieScreenPoint.h"
#include "TownDataFixture.h"
#include "TycoonBuilderFixture.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/swf/Rect.h"

namespace tycoonunlocktest {

using tycoonbuilderfixture::ClearStack;
using tycoonbuilderfixture::PlainState;
using tycoonbuilderfixture::Stack;

class TycoonUnlockTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        m_movies = std::make_unique<kitmovie::HostedMovies>(m_folder.Path(),
                                                            std::initializer_list<const char*>{"tycoon_popups.swf"});
        ASSERT_TRUE(m_movies->written);
    }
    void TearDown() override
    {
        ClearStack();
        m_movies.reset();
        TownDataTest::TearDown();
    }

    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    // A press and release at the centre of a clip, through the movie's
    // cursor, then a frame of the stack.
    static void TapClip(const char* clip)
    {
        const char* movie = GS_TycoonUnlock::kMovie;
        swfcore::Rect bounds;
        swfcore::CharacterHandle handle = Flash()->GetCharacterHandle(movie, clip);
        ASSERT_TRUE(handle.isValid()) << clip;
        handle.getWorldBounds(bounds);
        for (int step = 0; step < 4; ++step) {
            const bool away = step == 0;
            swfcore::RenderFX::CursorInput cursor;
            cursor.x = away ? 1.0f : (bounds.xMin + bounds.xMax) / 2.0f;
            cursor.y = away ? 1.0f : (bounds.yMin + bounds.yMax) / 2.0f;
            cursor.pressed = step == 2;
            moviescreenpoint::StageToScreen(Flash()->GetMovie(movie), cursor.x, cursor.y);
            Flash()->GetMovie(movie)->updateCursor(cursor, 0);
            Flash()->Update(0);
        }
        Stack()->Update(16);
    }

    std::unique_ptr<kitmovie::HostedMovies> m_movies;
};

// The popup shares the shop's type id and keeps what it was made with.
TEST_F(TycoonUnlockTest, ItIsOfTheShopsTypeAndKeepsItsArguments)
{
    TycoonCamera camera;
    GS_TycoonUnlock popup(3, &camera);
    EXPECT_TRUE(popup.IsType(GS_TycoonShop::kTypeId));
    EXPECT_TRUE(popup.isKindOf(28));
    EXPECT_FALSE(popup.isKindOf(19));
    EXPECT_EQ(popup.GetFlag(), 3);
    EXPECT_EQ(popup.GetCamera(), &camera);
}

// "Yes" answers 2 and "no" 1, each closing the popup; while the tutorial's
// expansion lesson runs (steps 50 to 52) "no" does nothing, and the popup
// opened at step 50 moves the lesson to 51.
TEST_F(TycoonUnlockTest, EachButtonLeavesItsAnswerUnlessTheLessonForbidsIt)
{
    struct Row {
        int32_t step;
        const char* button;
        int32_t result;  // 0: still open
        int32_t stepAfter;
    };
    const Row rows[] = {
        {61, GS_TycoonUnlock::kYesButton, 2, 61}, {61, GS_TycoonUnlock::kNoButton, 1, 61},
        {50, GS_TycoonUnlock::kNoButton, 0, 51},  {51, GS_TycoonUnlock::kNoButton, 0, 51},
        {52, GS_TycoonUnlock::kNoButton, 0, 52},  {52, GS_TycoonUnlock::kYesButton, 2, 52},
        {53, GS_TycoonUnlock::kNoButton, 1, 53},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.step << " " << row.button);
        TutorialManager::GetInstance()->SetStep(row.step);
        auto* below = new PlainState();
        Stack()->PushState(below);
        Stack()->Update(16);
        auto* popup = new GS_TycoonUnlock(0, nullptr);
        Stack()->PushState(popup);
        Stack()->Update(16);
        ASSERT_EQ(Stack()->GetCurrentState(), popup);
        EXPECT_TRUE(Flash()->IsVisible(GS_TycoonUnlock::kMovie, GS_TycoonUnlock::kPanel));

        TapClip(row.button);
        EXPECT_EQ(TutorialManager::GetInstance()->GetStep(), row.stepAfter);
        if (row.result == 0) {
            EXPECT_EQ(Stack()->GetCurrentState(), popup);
            EXPECT_EQ(below->TakePopupResult(), 0);
        } else {
            EXPECT_EQ(Stack()->GetCurrentState(), below);
            EXPECT_FALSE(Flash()->IsVisible(GS_TycoonUnlock::kMovie, GS_TycoonUnlock::kPanel));
            EXPECT_EQ(below->TakePopupResult(), row.result);
        }
        ClearStack();
    }
}

}  // namespace tycoonunlocktest
