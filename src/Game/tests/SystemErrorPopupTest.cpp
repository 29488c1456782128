// The blocking error popup over the kit's "system_error.swf": its message on
// top of every movie, the close button that asks the request whether it may
// close, one popup at a time, and the start-up check that opens it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Game.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_SystemError.h"
#include "GameTestDevice.h"
#include "KitMovie.h"
#include "Modules/SystemSanityCheck/SystemSanityCheck.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "MovieScreenPoint.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/swf/Rect.h"
#include "zkf/core/Assert.h"
#include "zktest/ScopedEnv.h"
#include "zktest/TempFolder.h"

namespace systemerrorpopuptest {

using ZKLegacy::System::gxStateStack;

constexpr const char* kMovie = "system_error.swf";
constexpr const char* kMessage = "mc_error_message";
constexpr const char* kText = "mc_error_message.tf_error_message";
constexpr const char* kClose = "mc_error_message.btn_close";

gxStateStack* Stack()
{
    return gxStateStack::GetInstance();
}

// What the close check was asked and what it answers next.
struct CloseCheck {
    std::vector<int32_t> modes;
    std::vector<bool> answers;
};
CloseCheck sCheck;

bool Check(int32_t mode)
{
    sCheck.modes.push_back(mode);
    const bool answer = !sCheck.answers.empty() && sCheck.answers.front();
    if (!sCheck.answers.empty()) {
        sCheck.answers.erase(sCheck.answers.begin());
    }
    return answer;
}

bool gNetwork = false;
bool Network(int32_t)
{
    return gNetwork;
}

// The checks reported while it lives.
struct ReportCatcher {
    ReportCatcher() { zkf::SetAssertHook(&Catch, this); }
    ~ReportCatcher() { zkf::SetAssertHook(nullptr, nullptr); }
    ReportCatcher(const ReportCatcher&) = delete;
    ReportCatcher& operator=(const ReportCatcher&) = delete;

    static int Catch(const zkf::AssertReport& report, void* user)
    {
        static_cast<ReportCatcher*>(user)->messages.push_back(report.message != nullptr ? report.message : "");
        return zkf::ASSERT_CONTINUE;
    }
    int Count(const std::string& text) const
    {
        int count = 0;
        for (const std::string& message : messages) {
            count += message.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    std::vector<std::string> messages;
};

// The screen the popup comes up over.
class Screen : public GS_StateBase {};

// The kit's movies on the UI host, "load.swf" and "hud.swf" loaded as the
// screens below have them, a game and a screen at the bottom of the stack,
// in the test's own folder (a reported check writes its log there).
class SystemErrorPopupTest : public ::testing::Test {
protected:
    SystemErrorPopupTest()
    {
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
    }
    ~SystemErrorPopupTest() override { std::filesystem::current_path(previous); }
    void SetUp() override
    {
        sCheck = CloseCheck();
        GS_SystemError::s_SystemErrorActive = false;
        movies = std::make_unique<kitmovie::HostedMovies>(folder.Path(),
                                                          std::initializer_list<const char*>{"load.swf", "hud.swf"});
        ASSERT_TRUE(movies->written);
        screen = new Screen();
        Stack()->PushState(screen);
        Stack()->Update(0);
        ASSERT_EQ(Stack()->GetCurrentState(), screen);
    }
    void TearDown() override
    {
        gxStateStack::DestroyInstance();
        SystemSanityCheck::SetNetworkTest(nullptr);
        SystemSanityCheck::DestroyInstance();
        movies.reset();
        AuloSoundManager::DestroyInstance();
    }

    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    static std::string Text() { return kitmovie::HostedMovies::Member(kMovie, kText, "text"); }

    // Pushed as its opener does, and made.
    GS_SystemError* Open(bool (*retry)(int32_t), int32_t mode, const char* message)
    {
        SystemErrorRequest request;
        request.retry = retry;
        request.mode = mode;
        request.message = message;
        auto* popup = new GS_SystemError(request);
        game.PushState(popup);
        Stack()->Update(0);
        EXPECT_EQ(Stack()->GetCurrentState(), popup);
        return popup;
    }
    // A press and release at the centre of the close button, through the
    // movie's cursor; false when the movie is gone.
    static bool Tap()
    {
        CFlashFX* fx = Flash()->GetMovie(kMovie);
        swfcore::CharacterHandle button = Flash()->GetCharacterHandle(kMovie, kClose);
        if (fx == nullptr || !button.isValid()) {
            return false;
        }
        swfcore::Rect bounds;
        button.getWorldBounds(bounds);
        for (bool pressed : {false, true, false}) {
            swfcore::RenderFX::CursorInput cursor;
            cursor.x = (bounds.xMin + bounds.xMax) / 2.0f;
            cursor.y = (bounds.yMin + bounds.yMax) / 2.0f;
            cursor.pressed = pressed;
            moviescreenpoint::StageToScreen(fx, cursor.x, cursor.y);
            fx->updateCursor(cursor, 0);
            Flash()->Update(0);
        }
        return true;
    }

    zktest::ScopedEnv audio{"SDL_AUDIODRIVER", "dummy"};
    zktest::TempFolder folder{"system-error"};
    std::filesystem::path previous;
    Game game;
    std::unique_ptr<kitmovie::HostedMovies> movies;
    Screen* screen = nullptr;
};

TEST_F(SystemErrorPopupTest, TheMessageShowsAsPlainTextAboveEveryMovie)
{
    const char* const messages[] = {"Unable to connect to server.", "<b>bold</b> & 100%s", ""};
    for (const char* message : messages) {
        SCOPED_TRACE(message);
        TraceLog trace;
        GS_SystemError* popup = Open(nullptr, 0, message);
        EXPECT_TRUE(popup->IsType(GS_SystemError::kTypeId));
        EXPECT_FALSE(popup->IsType(GS_BASE));
        EXPECT_TRUE(GS_SystemError::s_SystemErrorActive);
        ASSERT_NE(Flash()->GetMovie(kMovie), nullptr);
        EXPECT_EQ(Flash()->GetDrawOrder(), (std::vector<std::string>{"load.swf", "hud.swf", kMovie}));
        EXPECT_TRUE(Flash()->GetMovie(kMovie)->IsVisible());
        EXPECT_TRUE(Flash()->GetMovie(kMovie)->IsInputActive());
        EXPECT_TRUE(Flash()->IsVisible(kMovie, kMessage));
        EXPECT_EQ(Text(), message);
        EXPECT_EQ(trace.Starting("AuloSoundManager::Play "),
                  std::vector<std::string>{"AuloSoundManager::Play ev_sfx_ui_open"});
        ASSERT_TRUE(Tap());
        Stack()->Update(0);
        ASSERT_EQ(Stack()->GetCurrentState(), screen);
    }
}

TEST_F(SystemErrorPopupTest, TheCloseButtonClosesItOnlyWhenTheCheckLetsIt)
{
    struct Case {
        const char* what;
        bool withCheck;
        std::vector<bool> answers;
        // Taps until it closes; the taps before play the refusal.
        int taps;
    };
    const Case cases[] = {
        {"no check: the first tap", false, {}, 1},
        {"the check agrees at once", true, {true}, 1},
        {"the check refuses twice", true, {false, false, true}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sCheck = CloseCheck();
        sCheck.answers = c.answers;
        GS_SystemError* popup = Open(c.withCheck ? &Check : nullptr, 7, "No network");
        for (int tap = 1; tap < c.taps; ++tap) {
            TraceLog trace;
            ASSERT_TRUE(Tap());
            EXPECT_EQ(trace.Starting("AuloSoundManager::Play "),
                      std::vector<std::string>{"AuloSoundManager::Play ev_sfx_ui_select"});
            Stack()->Update(16);
            EXPECT_EQ(Stack()->GetCurrentState(), popup);
            EXPECT_TRUE(GS_SystemError::s_SystemErrorActive);
            EXPECT_TRUE(Flash()->IsVisible(kMovie, kMessage));
        }
        TraceLog trace;
        ASSERT_TRUE(Tap());
        EXPECT_FALSE(Flash()->IsVisible(kMovie, kMessage));
        EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_ui_select"), 0);
        Stack()->Update(16);
        EXPECT_EQ(Stack()->GetCurrentState(), screen);
        EXPECT_FALSE(GS_SystemError::s_SystemErrorActive);
        EXPECT_EQ(Flash()->GetMovie(kMovie), nullptr);
        EXPECT_EQ(Flash()->GetDrawOrder(), (std::vector<std::string>{"load.swf", "hud.swf"}));
        EXPECT_EQ(trace.Starting("AuloSoundManager::Play "),
                  std::vector<std::string>{"AuloSoundManager::Play ev_sfx_ui_close"});
        // The check is asked with the request's value at every tap.
        EXPECT_EQ(sCheck.modes, std::vector<int32_t>(c.withCheck ? c.taps : 0, 7));
    }
}

TEST_F(SystemErrorPopupTest, CoveredByAnotherStateItIsNeitherDrawnNorTapped)
{
    GS_SystemError* popup = Open(nullptr, 0, "No network");
    auto* over = new Screen();
    Stack()->PushState(over);
    Stack()->Update(0);
    ASSERT_EQ(Stack()->GetCurrentState(), over);
    EXPECT_FALSE(Flash()->GetMovie(kMovie)->IsVisible());
    EXPECT_FALSE(Flash()->GetMovie(kMovie)->IsInputActive());
    // Its button hears nothing even with the movie's input forced on.
    Flash()->EnableMovieInput(kMovie);
    ASSERT_TRUE(Tap());
    Stack()->Update(16);
    EXPECT_EQ(Stack()->GetCurrentState(), over);
    EXPECT_TRUE(Flash()->IsVisible(kMovie, kMessage));

    Stack()->PopState();
    Stack()->Update(16);
    ASSERT_EQ(Stack()->GetCurrentState(), popup);
    EXPECT_TRUE(Flash()->GetMovie(kMovie)->IsVisible());
    EXPECT_TRUE(Flash()->GetMovie(kMovie)->IsInputActive());
    ASSERT_TRUE(Tap());
    Stack()->Update(16);
    EXPECT_EQ(Stack()->GetCurrentState(), screen);
}

TEST_F(SystemErrorPopupTest, ASecondPopupWhileOneIsUpIsReported)
{
    ReportCatcher reports;
    SystemErrorRequest request;
    // Made but not yet created: no report.
    auto* waiting = new GS_SystemError(request);
    EXPECT_TRUE(GS_SystemError::IsWaiting());
    EXPECT_EQ(reports.Count("s_SystemErrorActive == false"), 0);
    delete waiting;
    EXPECT_FALSE(GS_SystemError::IsWaiting());

    Open(nullptr, 0, "first");
    EXPECT_FALSE(GS_SystemError::IsWaiting());
    auto* second = new GS_SystemError(request);
    EXPECT_EQ(reports.Count("s_SystemErrorActive == false"), 1);
    delete second;
    // The first one is still up.
    EXPECT_TRUE(GS_SystemError::s_SystemErrorActive);
    EXPECT_EQ(Text(), "first");
}

// The start-up step runs both checks in one frame: the second finds the
// popup the first pushed, though it is made only at the stack's next update;
// once the popup has closed, the next failed check opens a new one.
TEST_F(SystemErrorPopupTest, TheStartUpCheckOpensOnePopupAtATime)
{
    SystemSanityCheck::SetNetworkTest(Network);
    gNetwork = false;
    SystemSanityCheck* check = SystemSanityCheck::CreateInstance();
    EXPECT_FALSE(SystemSanityCheck::IsSystemErrorShown());
    EXPECT_FALSE(check->Check(0, true));
    EXPECT_FALSE(check->Check(1, true));
    EXPECT_TRUE(SystemSanityCheck::IsSystemErrorShown());
    EXPECT_EQ(Stack()->GetPendingPushCount(), 1);
    Stack()->Update(16);
    auto* popup = dynamic_cast<GS_SystemError*>(Stack()->GetCurrentState());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->GetRequest().mode, 0);
    EXPECT_EQ(Text(), "You need an Internet connection to continue.");
    // Checked again every frame meanwhile.
    EXPECT_FALSE(check->Check(0, true));
    EXPECT_FALSE(check->Check(1, true));
    EXPECT_EQ(Stack()->GetPendingPushCount(), 0);

    // Its close button checks again, without a popup.
    ASSERT_TRUE(Tap());
    Stack()->Update(16);
    EXPECT_EQ(Stack()->GetCurrentState(), popup);
    gNetwork = true;
    ASSERT_TRUE(Tap());
    Stack()->Update(16);
    EXPECT_EQ(Stack()->GetCurrentState(), screen);
    EXPECT_FALSE(SystemSanityCheck::IsSystemErrorShown());

    gNetwork = false;
    EXPECT_FALSE(check->Check(1, true));
    Stack()->Update(16);
    popup = dynamic_cast<GS_SystemError*>(Stack()->GetCurrentState());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->GetRequest().mode, 1);
    EXPECT_EQ(Text(), "Unable to connect to server.");
}

}  // namespace systemerrorpopuptest
