/*
 * Runs the whole game from the framework's callbacks and turns command-line switches into runs
 * that capture pictures and end by themselves. NewApp reads the switches into the shared
 * application object, and Update passes each frame's time to Tick. While the game is not
 * initialised or has no device, Tick only sets it up; otherwise it updates, requests a capture if
 * one is due, renders, counts the frame once loading is complete and decides whether to quit. A
 * capture must be requested before Render, and the count rises after it, so code ahead of Render
 * takes the running frame as the count plus one.
 */
#include "Game/Application.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Core/GameRandom.h"
#include "Game/Device/ResolutionSelector.h"
#include "Game/Game.h"
#include "Game/Town/TrafficVehicle.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/GameStates.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "ZKLegacy/GameStates/Updatable.h"
#include "tessel/IDevice.h"
#include "tessel/os/Timer.h"
#include "zkf/app/Platform.h"
#include "zkf/core/Clock.h"
#include "zkf/core/Console.h"
#include "zkf/event/AppEvents.h"
#include "zkf/event/EventType.h"

namespace {

Application* sApplication = nullptr;
// The clock and the hook live outside the object, so they can be set before the application exists
// and stay set after it is destroyed.
Application::Clock sClock = nullptr;
Application::FrameHook sFrameHook = nullptr;
// The engine's clock while frames have a fixed time, in microseconds.
uint64_t sFrameClockMicroseconds = 0;

// The engine's timer calls this as its time source. It returns a stored value, so time stands
// still within a frame.
uint64_t FrameClock()
{
    return sFrameClockMicroseconds;
}

}  // namespace

zkf::App* NewApp(int argc, char** argv)
{
    ZKLegacy::Api::debug_out("NewApp(%d)\n", argc);
    Application* application = Application::GetInstance();
    if (application != nullptr) {
        application->ReadArguments(argc, argv);
    }
    ZKLegacy::Api::debug_out("NewApp OK.\n");
    return application;
}

// The game starts inside its data directory (the framework's data directory
// is the working directory), so the platform must not move to the
// program's own folder.
Application::Application() : zkf::App(zkf::Platform::KEEP_WORKING_DIR)
{
    // An application built directly registers itself here, so GetInstance finds it instead of
    // making a second one.
    if (sApplication == nullptr) {
        sApplication = this;
    }
    ZKLegacy::Api::debug_out("Application::Application\n");
}

Application::~Application()
{
    ZKLegacy::Api::debug_out("Application::~Application\n");
    // Only an application that installed the frame clock resets the time source.
    if (m_frameClockInstalled) {
        tessel::os::Timer::setTimeSource(nullptr);
    }
    // A second application never registered itself, so its end must not clear the pointer to the
    // first.
    if (sApplication == this) {
        sApplication = nullptr;
    }
}

Application* Application::GetInstance()
{
    if (sApplication == nullptr) {
        sApplication = new Application();
    }
    return sApplication;
}

void Application::SetClock(Clock clock)
{
    sClock = clock;
}

void Application::SetFrameHook(FrameHook hook)
{
    sFrameHook = hook;
}

// Starts at 1 to pass over the program's name. The switches without a value are tested first,
// because the check after them skips a last argument that has nothing behind it.
void Application::ReadArguments(int argc, char** argv)
{
    for (int i = 1; argv != nullptr && i < argc; ++i) {
        if (argv[i] != nullptr && std::strcmp(argv[i], "-sample-race") == 0) {
            m_sampleRace = true;
            continue;
        }
        if (argv[i] != nullptr && std::strcmp(argv[i], "-errand-wait") == 0) {
            TownNPCCar::SetErrandWait(true);
            continue;
        }
        if (argv[i] == nullptr || i + 1 >= argc || argv[i + 1] == nullptr) {
            continue;
        }
        if (std::strcmp(argv[i], "-capture-at") == 0) {
            if (i + 2 < argc && argv[i + 2] != nullptr) {
                ReadTimedCapture(argv[i + 1], argv[i + 2]);
                // Steps over both values; the loop's own step then reaches the next argument. With
                // the switch at 1, i becomes 3 and then 4.
                i += 2;
            }
            continue;
        }
        if (std::strcmp(argv[i], "-frames") == 0) {
            // Both 0 and 1 make the first loaded frame the last one, and a negative number sets no
            // limit.
            m_framesAfterLoad = std::strtoll(argv[i + 1], nullptr, 10);
        } else if (std::strcmp(argv[i], "-capture") == 0) {
            m_capturePath = argv[i + 1];
        } else if (std::strcmp(argv[i], "-frame-ms") == 0) {
            ReadFixedFrameTime(argv[i + 1]);
        } else if (std::strcmp(argv[i], "-capture-state") == 0) {
            ReadCaptureState(argv[i + 1]);
        } else if (std::strcmp(argv[i], "-state-file") == 0) {
            m_stateFilePath = argv[i + 1];
        } else if (std::strcmp(argv[i], "-seed") == 0) {
            ReadSeed(argv[i + 1]);
        }
    }
}

void Application::FillCreationSettings(zkf::CreationSettings& settings)
{
    settings.x = 50;
    settings.y = 50;
    settings.width = 1136;
    settings.height = 640;
    settings.multisample = 1;
    settings.stencil = true;
    settings.vsync = false;
    settings.renderer = 8;
    settings.colorBits = 24;
    settings.depthBits = 24;
    settings.createWindow = true;
    settings.presentFrames = true;
    settings.orientation = 4;
    settings.supportedOrientations = 12;
}

bool Application::Init(zkf::CreationSettings& settings)
{
    // The defaults go in first, because the selector leaves width and height alone when no size is
    // chosen; the window is then 1136 x 640.
    FillCreationSettings(settings);
    ResolutionSelector::Run(settings.width, settings.height);
    // A mask of 0 keeps the framework's own.
    settings.orientation = 1;
    settings.supportedOrientations = 0;
    Game::CreateInstance()->SetSampleRaceWanted(m_sampleRace);
    if (!zkf::App::Init(settings)) {
        return false;
    }
    zkf::Console::SetEnabled(true);
    return true;
}

void Application::ReadFixedFrameTime(const char* text)
{
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an error left from
    // earlier would reject a good number.
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    // The whole text must be the number: end == text means no digits were found, and a character
    // left at end refuses a value such as "16ms".
    if (end == text || *end != '\0' || errno != 0 || value < 0 || value > kMaxFixedFrameTime) {
        ZKLegacy::Api::debug_out(
            "Application: -frame-ms wants a whole number of milliseconds from 0 to %d, not "
            "\"%s\"; frames follow the clock\n",
            static_cast<int>(kMaxFixedFrameTime), text);
        // Also undoes an earlier good "-frame-ms", so the last one on the command line decides.
        m_fixedFrameTime = -1;
        return;
    }
    m_fixedFrameTime = value;
}

void Application::ReadSeed(const char* text)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // strtoull accepts a minus sign and wraps the result: "-18446744073709551615" would come out
    // as 1 and pass the range check without the test for '-'.
    if (end == text || *end != '\0' || errno != 0 || text[0] == '-' || value > UINT32_MAX) {
        ZKLegacy::Api::debug_out("Application: -seed wants a whole number from 0 to %" PRIu32
                                 ", not \"%s\"; the clock seeds the game\n",
                                 UINT32_MAX, text);
        return;
    }
    GameRandom::FixSeed(static_cast<uint32_t>(value));
}

void Application::ReadCaptureState(const char* text)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // Where long has 32 bits, errno catches a number that is too large; where it has 64, the
    // comparison with INT32_MAX does.
    if (end == text || *end != '\0' || errno != 0 || value < 0 || value > INT32_MAX) {
        ZKLegacy::Api::debug_out(
            "Application: -capture-state wants a state type, a whole number from 0, not \"%s\"; the capture is "
            "the last frame\n",
            text);
        m_captureState = -1;
        return;
    }
    m_captureState = static_cast<int32_t>(value);
}

void Application::ReadTimedCapture(const char* frame, const char* path)
{
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(frame, &end, 10);
    if (end == frame || *end != '\0' || errno != 0 || value < 0 || *path == '\0') {
        ZKLegacy::Api::debug_out(
            "Application: -capture-at wants a frame number from 0 and a file, not \"%s\" \"%s\"; no capture "
            "there\n",
            frame, path);
        return;
    }
    TimedCapture capture{static_cast<uint64_t>(value), path};
    // Kept in frame order, so that the next one due is always the first.
    auto at = std::upper_bound(m_timedCaptures.begin(), m_timedCaptures.end(), capture,
                               [](const TimedCapture& a, const TimedCapture& b) { return a.frame < b.frame; });
    // upper_bound finds the place behind entries of the same frame, so captures for one frame keep
    // their command-line order. A new 5 put into 5, 9 lands between them.
    m_timedCaptures.insert(at, capture);
}

bool Application::IsCaptureStateOnTop()
{
    ZKLegacy::System::gxGameState* state = ZKLegacy::System::gxStateStack::GetInstance()->GetCurrentState();
    if (state == nullptr || !state->IsType(m_captureState)) {
        return false;
    }
    if (!m_captureStateSeen) {
        m_captureStateSeen = true;
        // This runs before Tick counts the frame, hence the + 1.
        ZKLegacy::Api::debug_out("Application: state %d on top %" PRId64 " frames after loading\n",
                                 static_cast<int>(m_captureState), m_loadedFrames + 1);
    }
    return true;
}

// Called after the frame is counted, so the first line written has number 1. A top state that
// answers to types 0 and 12 on frame 30 gives "30 0 12"; with an empty stack the line is the
// number alone.
void Application::ReportTopState()
{
    if (m_stateFilePath.empty()) {
        return;
    }
    ZKLegacy::System::gxGameState* state = ZKLegacy::System::gxStateStack::GetInstance()->GetCurrentState();
    std::string types;
    for (int type = 0; state != nullptr && type < 64; ++type) {
        if (state->IsType(type)) {
            types += " " + std::to_string(type);
        }
    }
    // Written beside and renamed over, so a reader never sees half a line.
    const std::string temporary = m_stateFilePath + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "w");
    if (file == nullptr) {
        ZKLegacy::Api::debug_out("Application: cannot write the state file %s; no more are written\n",
                                 temporary.c_str());
        // An empty path turns the report off for the rest of the run. A failed write or rename
        // further down is only logged, and the next frame tries again.
        m_stateFilePath.clear();
        return;
    }
    const bool written = std::fprintf(file, "%" PRId64 "%s\n", m_loadedFrames, types.c_str()) > 0;
    // fclose stands first so that the file is closed even after a failed write, and because
    // buffered data may fail only there. The rename runs only when both succeeded, so the old file
    // stays in place otherwise.
    if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), m_stateFilePath.c_str()) != 0) {
        ZKLegacy::Api::debug_out("Application: cannot write the state file %s\n", m_stateFilePath.c_str());
    }
}

// A previous clock of 0 means that no frame has been measured yet. Readings of 1000, 1016, 1010
// and 1030 give 0, 16, 0 and 20.
int64_t Application::ComputeFrameTime()
{
    if (m_fixedFrameTime >= 0) {
        return m_fixedFrameTime;
    }
    const uint64_t now = sClock != nullptr ? sClock() : zkf::GetMilliseconds();
    m_currentClock = static_cast<int64_t>(now);
    int64_t dt = 0;
    if (m_previousClock != 0) {
        dt = m_currentClock - m_previousClock;
        if (dt < 0) {
            ZKLegacy::Api::debug_out("WARNING: Frame time is negative (%d)!", static_cast<int>(dt));
            dt = 0;
        }
    }
    // Stored even when the clock went backwards, so the next frame is measured from the new, lower
    // reading.
    m_previousClock = m_currentClock;
    return dt;
}

void Application::Update()
{
    Tick(ComputeFrameTime());
}

void Application::AdvanceFrameClock(int64_t dt)
{
    if (!m_frameClockInstalled) {
        // It starts where the real clock stands and then moves only by the
        // frames.
        sFrameClockMicroseconds = tessel::os::Timer::getRealTimeMicroseconds();
        // The stored time is filled in before the timer can ask for it. The frame that installs
        // the clock does not add its own dt.
        tessel::os::Timer::setTimeSource(&FrameClock);
        m_frameClockInstalled = true;
        return;
    }
    // Milliseconds to microseconds: a dt of 16 adds 16000.
    sFrameClockMicroseconds += static_cast<uint64_t>(dt) * 1000u;
}

void Application::Tick(int64_t dt)
{
    // The clock moves before anything else in the frame, so all the updates below see the new
    // time.
    if (m_fixedFrameTime >= 0) {
        AdvanceFrameClock(dt);
    }
    Game* game = Game::CreateInstance();
    // A game that has lost its device is set up again here too, not only a new one.
    if (!game->IsInitialised() || game->GetDevice() == nullptr) {
        // After a failed start, further frames only repeat the request to quit.
        if (m_failed) {
            RequestQuit();
            return;
        }
        BindMainContext();
        ZKLegacy::System::gxStateStack* stack = ZKLegacy::System::gxStateStack::GetInstance();
        stack->Clear();
        stack->DeleteDeferred();
        game->SetSampleRaceWanted(m_sampleRace);
        if (!game->Init()) {
            // Without a driver there is nothing to draw with: trying again
            // every frame would make a device and register the game anew each
            // time, so the program ends with a failure instead.
            m_failed = true;
            RequestQuit();
            return;
        }
        // Set only after Init succeeded. The setup frame ends here without a game update; on the
        // wall clock, the next frame's dt includes the time the setup took.
        game->SetInitialised(true);
        return;
    }
    if (!IsRotationNative()) {
        if (const int32_t orientation = GetOrientation(); orientation != 0) {
            game->OnOrientationChanged(orientation);
        }
    }
    zkf::App::Update();
    ZKLegacy::System::gxUpdatable::UpdateAll(dt);
    game->GetDevice()->run();
    game->Update(dt);
    // Read once, after the game's update, so the frame in which loading completes already counts
    // as the first loaded one.
    const bool loaded = game->IsLoadingComplete();
    // With "-frames 3" this turns true when the count is 2, on the third loaded frame, and stays
    // true on the frames after it.
    const bool lastFrame = loaded && m_framesAfterLoad >= 0 && m_loadedFrames + 1 >= m_framesAfterLoad;
    const bool byState = m_captureState >= 0;
    const bool captureWanted = byState ? loaded && IsCaptureStateOnTop() : lastFrame;
    if (captureWanted && !m_capturePath.empty()) {
        game->RequestCapture(m_capturePath);
    } else if (!m_timedCaptures.empty() && !game->HasPendingCapture() &&
               GetFrameCount() >= m_timedCaptures.front().frame) {
        // A frame that is not drawn keeps the capture for the next one.
        game->RequestCapture(m_timedCaptures.front().path);
        // One entry leaves the list per frame. Of two captures for frame 10, the second has to
        // wait until the first is no longer pending, so until frame 11 at the earliest.
        m_timedCaptures.erase(m_timedCaptures.begin());
    }
    game->Render();
    if (!loaded) {
        return;
    }
    // Counted before the report and the hook, so both see this frame's own number.
    ++m_loadedFrames;
    ReportTopState();
    if (sFrameHook != nullptr) {
        sFrameHook(*this);
    }
    if (byState) {
        if (captureWanted && !m_capturePath.empty()) {
            // Nothing pending after Render means that the picture was taken, and the run can end.
            if (!game->HasPendingCapture()) {
                RequestQuit();
                return;
            }
            // Not drawn (the stack was changing): a later frame may no
            // longer show the state, so it waits for the next one that does.
            game->RequestCapture(std::string());
        }
        // No extra frames are granted here: with "-frames 100" the run ends at loaded frame 100,
        // with or without the capture.
        if (lastFrame) {
            RequestQuit();
        }
        return;
    }
    // A frame skipped while the state stack changes writes no capture: the
    // run goes on until one is drawn (for a bounded number of frames).
    const bool capturesDone = !game->HasPendingCapture() && m_timedCaptures.empty();
    // With "-frames 10" and a capture still waiting, the run ends at loaded frame 130 at the
    // latest.
    if (lastFrame && (capturesDone || m_loadedFrames >= m_framesAfterLoad + kCaptureGraceFrames)) {
        RequestQuit();
    }
}

int Application::Run()
{
    const int result = zkf::App::Run();
    // Reads the object after the framework's loop, so Destroy, which deletes it, must not come
    // before Run returns.
    return m_failed ? 1 : result;
}

bool Application::OnEvent(const zkf::CoreEvent& event)
{
    if (event.mType != zkf::AET_SYSTEM) {
        return false;
    }
    // GetInstance may give null here, when an event arrives while there is no game; the event is
    // then only printed.
    Game* game = Game::GetInstance();
    switch (static_cast<const zkf::SystemEvent&>(event).mState) {
    case 0:
    case 2:
    case 4:
        zkf::Console::Print("enter background\n");
        if (game != nullptr) {
            game->SetInBackground(true);
        }
        break;
    case 1:
    case 5:
        zkf::Console::Print("enter foreground\n");
        if (game != nullptr) {
            game->SetInBackground(false);
        }
        break;
    default:
        break;
    }
    return false;
}

void Application::NotifyCurrentState()
{
    ZKLegacy::System::gxStateStack* stack = ZKLegacy::System::gxStateStack::GetInstance();
    if (ZKLegacy::System::gxGameState* state = stack->GetCurrentState()) {
        state->OnNotify();
    }
}

void Application::OnPromotionClosed()
{
    ZKLegacy::Api::debug_out("Application::OnPromotionClosed\n");
}

// The states go first, while the game still exists, then the game shuts down, and the two shared
// instances are destroyed last. The application must have been made with new, as GetInstance does,
// and no caller may use it afterwards.
void Application::Destroy()
{
    ZKLegacy::Api::debug_out("Application::Destroy\n");
    ZKLegacy::System::gxStateStack* stack = ZKLegacy::System::gxStateStack::GetInstance();
    stack->Clear();
    stack->DeleteDeferred();
    if (Game* game = Game::GetInstance()) {
        game->Shutdown();
    }
    ZKLegacy::System::gxStateStack::DestroyInstance();
    Game::DestroyInstance();
    // Nothing touches the object after this.
    delete this;
}
