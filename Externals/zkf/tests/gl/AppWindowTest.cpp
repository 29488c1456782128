/*
 * Opens real windows with a GL context and checks what the application reports against what GL, X
 * and SDL see. A test fills settings from GlSettings, hands them to Open and then queries the
 * prepared app. The device profile name and the command-line window position live outside the
 * fixture, so SetUp clears both and a test sets them before Open. The globals have to exist before
 * the app and outlive it. Events for a test are pushed into SDL's queue first and take effect when
 * the app next runs a frame.
 */
#include "AppTestSupport.h"

#include "zkf/app/AppGlobals.h"
#include "zkf/app/DeviceSpec.h"
#include "zkf/app/Main.h"
#include "zkf/app/Properties.h"
#include "zkf/event/AppEvents.h"
#include "zkf/event/EventManager.h"
#include "zktest/SdlControl.h"
#include "zktest/XWindows.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <GL/gl.h>

namespace {

using zkf::testing::RecordingApp;
using zkf::testing::TestArguments;

// Opens a real window through the application.
class WindowApp : public RecordingApp {
public:
    WindowApp(std::vector<std::string>& log, int frames, zkf::CreationSettings settings)
        : RecordingApp(log, frames), mWanted(settings)
    {
        mCreateWindow = true;
    }
    // The caller's settings are overwritten as a whole with the test's own before the base class
    // reads them, so nothing the caller put in them survives.
    bool Init(zkf::CreationSettings& settings) override
    {
        mWanted.createWindow = true;
        settings = mWanted;
        return zkf::App::Init(settings);
    }

private:
    zkf::CreationSettings mWanted;
};

class AppWindowTest : public ::testing::Test {
protected:
    // Runs once, ahead of the first window, since Xlib wants its thread support set up before
    // other Xlib calls and one test uses a context on a worker thread.
    static void SetUpTestSuite() { zktest::PrepareXlibForThreads(); }
    void SetUp() override
    {
        mGlobals = std::make_unique<zkf::AppGlobals>();
        mGlobals->SetArguments(mArgs.argc(), mArgs.argv());
        zkf::SetDeviceProfileName(nullptr);
        zkf::SetWindowPosition(zkf::CREATION_UNSET, zkf::CREATION_UNSET);
    }
    void TearDown() override
    {
        // The app goes before the globals it was made under. Deleting null is fine for a test that
        // never reached Open.
        delete mApp;
        mApp = nullptr;
        mGlobals.reset();
        zkf::SetDeviceProfileName(nullptr);
    }
    // Size and position are left at their defaults, so a test that sets no size gets the
    // profile's.
    static zkf::CreationSettings GlSettings()
    {
        zkf::CreationSettings settings;
        settings.renderer = 8;
        settings.colorBits = 24;
        settings.depthBits = 24;
        settings.presentFrames = true;
        settings.startDebugger = false;
        return settings;
    }
    // Call it once in a test: mApp holds a single app, and TearDown deletes that one. A failed
    // Prepare is recorded but does not stop the test, because ASSERT cannot be used in a function
    // that returns a value.
    WindowApp& Open(const zkf::CreationSettings& settings, int frames = 1)
    {
        mApp = new WindowApp(mLog, frames, settings);
        EXPECT_TRUE(mApp->Prepare());
        return *mApp;
    }

    TestArguments mArgs{{"zkf_gl_window_test"}};
    std::unique_ptr<zkf::AppGlobals> mGlobals;
    std::vector<std::string> mLog;
    WindowApp* mApp = nullptr;
};

TEST_F(AppWindowTest, UnsetSizeTakesTheDeviceProfileAndClearedFrameReadsBack)
{
    zkf::SetDeviceProfileName("iPad");
    WindowApp& app = Open(GlSettings());
    int32_t width = 0;
    int32_t height = 0;
    app.GetRawWindowSize(width, height, 0);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    // Window 0 is the open one and answers 0; window 1 was never opened and answers -1.
    EXPECT_EQ(app.GetWindowStatus(0), 0);
    EXPECT_EQ(app.GetWindowStatus(1), -1);
    ASSERT_TRUE(app.IsContextCurrent());
    EXPECT_FALSE(zkf::Properties::GetInstance()->GetString("gfx.gl.version", "").empty());

    // The test sets no viewport itself, so these values show that opening the window made it cover
    // the full 1024 x 768.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 1024);
    EXPECT_EQ(viewport[3], 768);

    // Green 0.5 becomes 0.5 * 255 = 127.5, which a driver may round to 127 or 128, hence the slack
    // of 1 below. Red and blue are exact.
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    // The last valid pixel of a 1024 x 768 window is 1023,767; reading outside the window would
    // give undefined values.
    const int points[][2] = {{0, 0}, {1023, 767}, {512, 384}, {1023, 0}};
    for (const auto& point : points) {
        unsigned char pixel[4] = {};
        glReadPixels(point[0], point[1], 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(pixel[0], 255) << point[0] << "," << point[1];
        EXPECT_NEAR(pixel[1], 128, 1);
        EXPECT_EQ(pixel[2], 0);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Swapped only after the reads, as the back buffer's content is undefined after a swap.
    app.SwapBuffers(0);
}

TEST_F(AppWindowTest, ExplicitSizeOverridesProfileAndMultisampleFallsBack)
{
    zkf::CreationSettings settings = GlSettings();
    settings.width = 320;
    settings.height = 200;
    // No sample count is checked: the test only shows that asking for 4 samples neither stops the
    // window from opening nor changes its size.
    settings.multisample = 4;
    WindowApp& app = Open(settings);
    int32_t width = 0;
    int32_t height = 0;
    app.GetRawWindowSize(width, height, 0);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
}

TEST_F(AppWindowTest, StencilRequestGetsEightBitsAndReportsWhatTheContextHas)
{
    zkf::CreationSettings settings = GlSettings();
    settings.width = 32;
    settings.height = 32;
    settings.stencil = true;
    WindowApp& app = Open(settings);
    ASSERT_TRUE(app.IsContextCurrent());
    // Starts at -1, so a query that writes nothing cannot pass the check for 8 bits.
    GLint bits = -1;
    glGetIntegerv(GL_STENCIL_BITS, &bits);
    // The shadow passes clear the stencil to 127.
    EXPECT_GE(bits, 8);
    // Compared with the context's own answer and not with 8, since a driver may give more than was
    // asked for.
    EXPECT_EQ(app.GetCreationSettings().stencilBits, bits);
}

TEST_F(AppWindowTest, WithoutAStencilRequestTheContextsBitsAreStillReported)
{
    zkf::CreationSettings settings = GlSettings();
    settings.width = 32;
    settings.height = 32;
    WindowApp& app = Open(settings);
    ASSERT_TRUE(app.IsContextCurrent());
    GLint bits = -1;
    // There is no lower bound here: without a request 0 bits are fine, as long as the settings say
    // the same.
    glGetIntegerv(GL_STENCIL_BITS, &bits);
    EXPECT_EQ(app.GetCreationSettings().stencilBits, bits);
}

TEST_F(AppWindowTest, CommandLinePositionPlacesTheWindow)
{
    zkf::SetWindowPosition(40, 30);
    zkf::CreationSettings settings = GlSettings();
    settings.width = 64;
    settings.height = 48;
    settings.x = 500;  // the command line wins over the settings
    settings.y = 400;
    WindowApp& app = Open(settings);
    // Cleared as soon as the window exists, because a failing ASSERT below leaves the test early
    // and TearDown does not reset the position.
    zkf::SetWindowPosition(zkf::CREATION_UNSET, zkf::CREATION_UNSET);
    ASSERT_NE(app.GetNativeHandles().display, nullptr);
    int x = -1;
    int y = -1;
    ASSERT_TRUE(zktest::WindowScreenPosition(app.GetNativeHandles(), x, y));
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 30);
}

TEST_F(AppWindowTest, ExtraContextIsUsableOnAWorkerThreadAndSharesObjects)
{
    zkf::CreationSettings settings = GlSettings();
    settings.width = 64;
    settings.height = 64;
    settings.extraContexts = 1;
    WindowApp& app = Open(settings);
    ASSERT_EQ(app.GetCreationSettings().extraContexts, 1);
    ASSERT_NE(app.GetNativeHandles().extraContext, nullptr);
    // The main thread already has a context: it cannot take the extra one.
    EXPECT_FALSE(app.AcquireExtraContext());

    // The worker writes these through references and the main thread reads them only after join,
    // so they need no lock. If the acquire fails, texture stays 0 and the ASSERT on it ends the
    // test.
    bool acquired = false;
    bool secondRefused = false;
    bool released = false;
    GLuint texture = 0;
    std::thread worker([&] {
        acquired = app.AcquireExtraContext();
        if (!acquired)
            return;
        secondRefused = !app.AcquireExtraContext();
        glGenTextures(1, &texture);
        // Generating only reserves a name; glIsTexture answers true once the name has been bound.
        glBindTexture(GL_TEXTURE_2D, texture);
        const unsigned char texel[4] = {1, 2, 3, 4};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        // The commands must be complete before the main context can rely on seeing the new
        // texture.
        glFinish();
        released = app.ReleaseExtraContext();
    });
    worker.join();
    EXPECT_TRUE(acquired);
    EXPECT_TRUE(secondRefused);
    EXPECT_TRUE(released);
    EXPECT_EQ(app.GetExtraContextsInUse(), 0);
    ASSERT_NE(texture, 0u);
    // Objects made on the extra context are visible to the main one.
    EXPECT_EQ(glIsTexture(texture), GL_TRUE);
    glDeleteTextures(1, &texture);
}

TEST_F(AppWindowTest, QuitEventEndsTheLoopAfterItsFrame)
{
    zkf::CreationSettings settings = GlSettings();
    settings.width = 64;
    settings.height = 64;
    // The limit of 1000 frames is far off, so a count of 1 proves that the quit event ended the
    // loop and that its frame was still finished.
    WindowApp& app = Open(settings, 1000);
    ASSERT_TRUE(zktest::PushSdlQuit());
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(app.GetFrameCount(), 1u);
}

TEST_F(AppWindowTest, LandscapeSwapsTheLogicalSizeAndConversionsRoundTrip)
{
    zkf::CreationSettings settings = GlSettings();
    settings.width = 1136;
    settings.height = 640;
    settings.orientation = 4;
    // 12 is 4 + 8, the two orientations in the mask at creation; the starting orientation 4 is one
    // of them.
    settings.supportedOrientations = 12;
    WindowApp& app = Open(settings);
    EXPECT_EQ(app.GetOrientation(), 4);
    int32_t width = 0;
    int32_t height = 0;
    app.GetWindowSize(width, height, false);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 1136);
    app.GetRawWindowSize(width, height, 0);
    EXPECT_EQ(width, 1136);
    EXPECT_EQ(height, 640);

    // 15 is 1 + 2 + 4 + 8, which puts every orientation of the loop into the mask.
    app.SetSupportedOrientations(15);
    for (int orientation : {1, 2, 4, 8}) {
        ASSERT_TRUE(app.SetOrientation(orientation));
        // Off centre and with unequal coordinates, so an axis swapped or mirrored in only one
        // direction would show up in the result.
        const zkf::PointF start = {100.0f, 60.0f};
        const zkf::PointS device = app.ToDevicePoint(start, true);
        const zkf::PointF back = app.ToLogicalPoint(device, true);
        EXPECT_NEAR(back.x, start.x, 1.0f) << orientation;
        EXPECT_NEAR(back.y, start.y, 1.0f) << orientation;
    }
    ASSERT_TRUE(app.SetOrientation(1));
    // The middle of the raw 1136 x 640 window: 568 / 1136 and 320 / 640 are both 0.5.
    const zkf::PointF centre = app.ScreenToNormalized({568, 320});
    EXPECT_FLOAT_EQ(centre.x, 0.5f);
    EXPECT_FLOAT_EQ(centre.y, 0.5f);
}

TEST_F(AppWindowTest, WindowEventsAreAnnounced)
{
    // Records the display events with their sizes.
    class DisplayLog : public zkf::EventReceiver {
    public:
        bool OnEvent(const zkf::CoreEvent& event) override
        {
            if (event.mType == zkf::AET_DISPLAY) {
                const auto& display = static_cast<const zkf::DisplayEvent&>(event);
                kinds.push_back(display.mKind);
                widths.push_back(display.mSizes[0][0]);
            }
            return false;
        }
        std::vector<int> kinds;
        std::vector<int> widths;
    } log;
    // Added before Open, so that the creating and created announcements are recorded too.
    mGlobals->GetEventManager()->AddEventReceiver(&log, 500);
    zkf::CreationSettings settings = GlSettings();
    settings.width = 96;
    settings.height = 80;
    WindowApp& app = Open(settings, 1);
    app.Update();
    ASSERT_TRUE(zktest::PushSdlResize(120, 90));
    app.Update();
    int32_t width = 0;
    int32_t height = 0;
    app.GetRawWindowSize(width, height, 0);
    EXPECT_EQ(width, 120);
    EXPECT_EQ(height, 90);
    // The whole list is compared, so a repeated or additional display event fails the test as
    // well. The first two events carry the requested width 96, the last one the pushed 120.
    const std::vector<int> kinds = {zkf::DISPLAY_WINDOW_CREATING, zkf::DISPLAY_WINDOW_CREATED,
                                    zkf::DISPLAY_WINDOW_RESIZED};
    EXPECT_EQ(log.kinds, kinds);
    const std::vector<int> widths = {96, 96, 120};
    EXPECT_EQ(log.widths, widths);
    // The log is a local of this test while the event manager lives until TearDown, so it has to
    // be removed before it goes out of scope.
    mGlobals->GetEventManager()->RemoveEventReceiver(&log);
}

}  // namespace
