/*
 * Runs the application on top of the framework globals and a platform object that it creates. The
 * calls come in the order construction, Prepare, Run, Destroy: Prepare starts the thread manager
 * and creates the window, Run repeats Update until the running flag drops, and destruction undoes
 * the registrations. Each Update pumps the platform, publishes counters, updates input and then
 * dispatches events. sApp lets plain callbacks, such as the thread hook and the event coordinate
 * mapping, reach the application. Coordinate conversion combines the platform's raw window size
 * with orientation and scale as needed.
 */
#include "zkf/app/App.h"

#include "zkf/app/AppGlobals.h"
#include "zkf/app/Properties.h"
#include "zkf/core/Assert.h"
#include "zkf/core/Clock.h"
#include "zkf/core/MemoryStats.h"
#include "zkf/core/StringUtils.h"
#include "zkf/core/ThreadManager.h"
#include "zkf/debug/DebugDisplay.h"
#include "zkf/debugger/FpsCounter.h"
#include "zkf/debugger/PerfCounters.h"
#include "zkf/debugger/ReportWriter.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventRecorder.h"
#include "zkf/event/EventScreenMapping.h"
#include "zkf/event/EventSerializer.h"
#include "zkf/input/InputManager.h"
#include "zkf/io/FileStream.h"
#include "zkf/io/FsFlags.h"
#include "zkf/remote/RemoteController.h"

#include <cstdio>
#include <string>

namespace zkf {

namespace {

App* sApp = nullptr;

constexpr uint64_t SAMPLE_INTERVAL_MS = 1000;

// The flags the launch properties are stored with. The store keeps flags
// without reading them; readers of the store tell these properties apart by
// them, so each keeps its own value.
constexpr int32_t kArgumentsFlags = 5;
constexpr int32_t kLaunchUidFlags = 14;
constexpr int32_t kLastLaunchUidFlags = 15;

// djb2 over the bytes taken as signed, in 32-bit arithmetic.
uint32_t HashText(const std::string& text)
{
    uint32_t hash = 5381;
    for (char c : text)
        hash = hash * 33 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    return hash;
}

// Hashes the uuid, the address, a colon and the count as one string. The result is eight lowercase
// hex digits, padded with zeros: a hash of 177670 prints as 0002b606.
std::string LaunchUid(const std::string& uuid, const std::string& mac, int32_t launchCount)
{
    std::string count;
    ToText<int32_t>(launchCount, count);
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", HashText(uuid + mac + ":" + count));
    return text;
}

// Serialised events carry normalised positions; while an application exists
// they map through its window size and orientation.
class AppScreenMapping final : public EventScreenMapping {
public:
    void ToNormalized(int16_t x, int16_t y, float& normalizedX, float& normalizedY) const override
    {
        // sApp is used without a check. That holds because the mapping is installed after sApp is
        // set and withdrawn before it is cleared.
        const PointF p = sApp->ScreenToNormalized({x, y});
        normalizedX = p.x;
        normalizedY = p.y;
    }

    void ToScreen(float normalizedX, float normalizedY, int16_t& x, int16_t& y) const override
    {
        const PointS p = sApp->NormalizedToScreen({normalizedX, normalizedY});
        x = p.x;
        y = p.y;
    }
};

const AppScreenMapping kScreenMapping;

void ReleaseExtraContextOfThread()
{
    if (sApp)
        sApp->ReleaseExtraContext();
}

}  // namespace

App::App(int platformFlags)
{
    AppGlobals* globals = AppGlobals::GetInstance();
    ZKF_ASSERT_MSG(globals != 0, "the framework globals must exist before the application");
    mEventManager = globals ? globals->GetEventManager() : nullptr;
    mInputManager = globals ? globals->GetInputManager() : nullptr;
    mFs = globals ? globals->GetFs() : nullptr;

    // The base platform's constructor dereferences the property store, so the store has to exist
    // before an application is constructed.
    mPlatform = Platform::CreateForProcess(this, platformFlags);

    if (globals)
        globals->SetApp(this);
    sApp = this;
    SetEventScreenMapping(&kScreenMapping);
    ThreadManager::SetReleaseExtraContextHook(&ReleaseExtraContextOfThread);

    if (mEventManager) {
        mEventManager->AddEventReceiver(this, RECEIVER_PRIORITY);
        if (mInputManager)
            mEventManager->AddEventReceiver(mInputManager, RECEIVER_PRIORITY);
    }
}

App::~App()
{
    if (mEventManager) {
        if (mInputManager)
            mEventManager->RemoveEventReceiver(mInputManager);
        mEventManager->RemoveEventReceiver(this);
    }
    App::Quit();
    // The controller goes before the platform because its canvas calls back into this application,
    // whose window methods go through mPlatform.
    mRemoteController.reset();
    mPlatform.reset();
    ThreadManager::SetReleaseExtraContextHook(nullptr);
    if (AppGlobals* globals = AppGlobals::GetInstance(); globals && globals->GetApp() == this)
        globals->SetApp(nullptr);
    if (sApp == this) {
        SetEventScreenMapping(nullptr);
        sApp = nullptr;
    }
}

App* App::GetInstance()
{
    return sApp;
}

bool App::Prepare()
{
    // AcquireExtraContext refuses while this handle is null, so no thread can borrow a context
    // until the handle has been filled in.
    mNativeHandles.extraContext = nullptr;
    ThreadManager* threads = ThreadManager::GetInstance();
    if (threads)
        threads->Init();
    if (!Init(mSettings))
        return false;
    // Handlers registered during Init run for this thread too.
    if (threads)
        threads->RunStartHandlers();
    return true;
}

bool App::Init(CreationSettings& settings)
{
    ZKF_ASSERT_MSG(settings.extraContexts <= ZKF_MAX_EXTRA_CONTEXT, "cs.extraContexts <= ZKF_MAX_EXTRA_CONTEXT");
    mScale = settings.scale;
    if (!mPlatform->CreateWindow(settings))
        return false;
    RecordLaunchProperties();
    if (settings.supportedOrientations != 0)
        mSupportedOrientations = settings.supportedOrientations;
    ReadOptions();
    return true;
}

void App::RecordLaunchProperties()
{
    Properties* properties = Properties::GetInstance();
    AppGlobals* globals = AppGlobals::GetInstance();
    if (!properties || !globals)
        return;
    // A semicolon follows each argument, the program name included, and a null argument leaves
    // just its semicolon. Arguments game and -x give "game;-x;".
    std::string arguments;
    for (int32_t i = 0; i < globals->GetArgc(); ++i) {
        if (globals->GetArgv()[i])
            arguments += globals->GetArgv()[i];
        arguments += ';';
    }
    properties->SetProperty("session.argv", arguments, kArgumentsFlags);

    const int32_t launchCount = properties->GetInt32("session.launchCount", 0);
    const std::string uuid = properties->GetString("build.uuid", "");
    const std::string lastUuid = properties->GetString("build.lastUuid", "");
    const std::string mac = properties->GetString("device.wifiMacAddress", "00:00:00:00:00:00");
    properties->SetProperty("session.launchUid", LaunchUid(uuid, mac, launchCount), kLaunchUidFlags);
    // This reproduces the launchUid of the previous run, provided that run's uuid is now
    // build.lastUuid, the address is unchanged and the count has risen by one since then.
    properties->SetProperty("session.lastLaunchUid", LaunchUid(lastUuid, mac, launchCount - 1), kLastLaunchUidFlags);
}

// A word with a leading dash becomes the current option and stays current until the next such
// word. With "-startHomeMacro intro", the second word therefore builds a recorder for intro in the
// home location. The program name is skipped.
void App::ReadOptions()
{
    AppGlobals* globals = AppGlobals::GetInstance();
    if (!globals)
        return;
    std::string option;
    for (int32_t i = 1; i < globals->GetArgc(); ++i) {
        const char* argument = globals->GetArgv()[i];
        if (!argument || argument[0] == '\0')
            continue;
        if (argument[0] == '-') {
            option = argument + 1;
            if (Stricmp(argument + 1, "functionalTest") == 0)
                SetFunctionalTest(true);
            continue;
        }
        // Several names after one macro option each build a recorder. SetStartupMacro deletes the
        // one before, so the last name wins.
        const bool home = Stricmp(option.c_str(), "startHomeMacro") == 0;
        if (mEventManager && (home || Stricmp(option.c_str(), "startDataMacro") == 0))
            mPlatform->SetStartupMacro(
                new EventRecorder(*mEventManager, argument, true, home ? FsLocation::Home : FsLocation::Data));
    }
    if (EventRecorder* macro = mPlatform->GetStartupMacro()) {
        macro->Play();
        macro->AddStateCallback([](EventRecorder*, int32_t, int32_t, void*) {}, nullptr);
    }
}

void App::Quit()
{
    if (mPlatform)
        mPlatform->Quit();
    if (ThreadManager* threads = ThreadManager::GetInstance())
        threads->Shutdown();
}

void App::MainLoop()
{
    ZKF_ASSERT(IsRunnable());
    mRunning = true;
    while (mRunning)
        Update();
}

int App::Run()
{
    MainLoop();
    return 0;
}

void App::Destroy()
{
    // The object must have been made with new, and the caller must not touch it after this
    // returns.
    delete this;
}

void App::Update()
{
    mPlatform->GetSessionStats().Update();
    mPlatform->Pump();
    if (DebugDisplay* display = DebugDisplay::GetInstance())
        display->Clear();
    if (mRemoteController)
        mRemoteController->Update();

    // One clock reading serves the whole frame. The first frame sets both marks to it, which gives
    // a timestep of 0 and puts off the first thread and memory sample until more than a second has
    // passed.
    const uint64_t now = GetMilliseconds();
    if (mFirstFrame) {
        mFirstFrame = false;
        mLastSample = now;
        mLastFrame = now;
    }
    if (now - mLastSample > SAMPLE_INTERVAL_MS) {
        if (ThreadManager* threads = ThreadManager::GetInstance())
            threads->GetThreadCounts(mThreadsAll, mThreadsZkf);
        MemoryStats memory;
        GetMemoryStats(memory);
        mResidentSize = memory.residentSize;
        mVirtualSize = memory.virtualSize;
        mFreeMemory = memory.freeMemory;
        mLastSample = now;
    }
    debugger::SetPerfCounter("frame.timestep", now - mLastFrame);
    debugger::SetPerfCounter("threads.all", static_cast<uint64_t>(mThreadsAll));
    debugger::SetPerfCounter("threads.zkf", static_cast<uint64_t>(mThreadsZkf));
    debugger::SetPerfCounter("runtime.residentSize", mResidentSize / 1024);
    debugger::SetPerfCounter("runtime.virtualSize", mVirtualSize / 1024);
    debugger::SetPerfCounter("runtime.freeMemory", mFreeMemory / 1024);
    debugger::SetPerfCounter("runtime.usedMemory", mResidentSize / 1024);
    mLastFrame = now;

    FpsCounter::GetInstance().Tick();
    if (mInputManager)
        mInputManager->Update();
    FileStream::Update();
    if (mEventManager)
        mEventManager->DispatchEvents();
    // The finished macro is released only after dispatch. Being idle is not enough: its record
    // count must also have reached the total, so a macro that is idle before its end is kept.
    if (EventRecorder* macro = mPlatform->GetStartupMacro();
        macro && macro->GetState() == EventRecorder::STATE_IDLE && macro->GetRecordCount() >= macro->GetTotalRecords())
        mPlatform->SetStartupMacro(nullptr);
    ++mFrameCount;
}

bool App::OnHook(int32_t a, int32_t b, int32_t c)
{
    (void)a, (void)b, (void)c;
    return false;
}

void App::OnTextHook(const char* text)
{
    (void)text;
}

bool App::SetOrientation(int32_t orientation)
{
    if (!IsOrientationSupported(orientation))
        return false;
    // The new value is stored before the platform is told, and it stays even when the platform
    // returns false.
    mOrientation = orientation;
    return mPlatform->OnOrientationChanged(orientation);
}

void App::GetRawWindowSize(int32_t& width, int32_t& height, int window) const
{
    mPlatform->GetRawWindowSize(width, height, window);
}

void App::GetWindowSize(int32_t& width, int32_t& height, bool raw) const
{
    GetRawWindowSize(width, height, 0);
    if (raw || IsRotationNative())
        return;
    // Orientations 4 and 8 are quarter turns, so the sides trade places: a raw window of 960 by
    // 640 is reported as 640 by 960.
    if (mOrientation == 4 || mOrientation == 8) {
        const int32_t swap = width;
        width = height;
        height = swap;
    }
}

PointF App::ScreenToNormalized(PointS device) const
{
    int32_t width = 0;
    int32_t height = 0;
    GetWindowSize(width, height, false);
    if (width == 0 || height == 0)
        return {};
    return {static_cast<float>(device.x) / width, static_cast<float>(device.y) / height};
}

PointS App::NormalizedToScreen(PointF normalized) const
{
    int32_t width = 0;
    int32_t height = 0;
    GetWindowSize(width, height, false);
    return {static_cast<int16_t>(width * normalized.x), static_cast<int16_t>(height * normalized.y)};
}

// Scales first and rotates second, so the raw width and height are used in device units. With
// scale 2, a raw window of 960 by 640 and orientation 4, logical (100, 50) scales to (200, 100)
// and turns into (100, 960 - 200) = (100, 760).
PointS App::ToDevicePoint(PointF logical, bool oriented) const
{
    float x = mScale * logical.x;
    float y = mScale * logical.y;
    if (oriented && !IsRotationNative()) {
        int32_t w = 0;
        int32_t h = 0;
        GetRawWindowSize(w, h, 0);
        const float fx = x;
        const float fy = y;
        switch (mOrientation) {
        case 2:
            x = w - fx;
            y = h - fy;
            break;
        case 4:
            x = fy;
            y = w - fx;
            break;
        case 8:
            x = h - fy;
            y = fx;
            break;
        default:
            break;
        }
    }
    return {static_cast<int16_t>(x), static_cast<int16_t>(y)};
}

// Undoes ToDevicePoint, apart from its truncation, by dividing first and rotating back in logical
// units. In the same setup device (100, 760) becomes (50, 380), the width becomes 480, and the
// result is (480 - 380, 50) = (100, 50). The two switches must change together.
PointF App::ToLogicalPoint(PointS device, bool oriented) const
{
    // A zero scale counts as 1, which keeps the divisions below from dividing by zero.
    const float scale = mScale != 0.0f ? mScale : 1.0f;
    float x = device.x / scale;
    float y = device.y / scale;
    if (oriented && !IsRotationNative()) {
        int32_t rawW = 0;
        int32_t rawH = 0;
        GetRawWindowSize(rawW, rawH, 0);
        const float w = rawW / scale;
        const float h = rawH / scale;
        const float fx = x;
        const float fy = y;
        switch (mOrientation) {
        case 2:
            x = w - fx;
            y = h - fy;
            break;
        case 4:
            x = w - fy;
            y = fx;
            break;
        case 8:
            x = fy;
            y = h - fx;
            break;
        default:
            break;
        }
    }
    return {x, y};
}

PointF App::ToNormalizedPoint(PointS device, bool oriented) const
{
    PointF point = ToLogicalPoint(device, oriented);
    int32_t w = 0;
    int32_t h = 0;
    GetRawWindowSize(w, h, 0);
    const float scale = mScale != 0.0f ? mScale : 1.0f;
    if (w == 0 || h == 0)
        return {};
    // Point and size are both divided by the scale, so it cancels out. With scale 2 and a raw
    // window of 960 by 640, device (480, 160) without rotation is logical (240, 80), and dividing
    // by 480 and 320 gives (0.5, 0.25).
    point.x /= w / scale;
    point.y /= h / scale;
    return point;
}

void App::BindMainContext()
{
    mPlatform->MakeMainContextCurrent(0);
    if (ThreadManager* threads = ThreadManager::GetInstance())
        threads->Init();
}

bool App::MakeContextCurrent(int window)
{
    return mPlatform->MakeMainContextCurrent(window);
}

bool App::IsContextCurrent() const
{
    return mPlatform->GetCurrentContext() != nullptr;
}

bool App::AcquireExtraContext()
{
    // The limit check and the increment happen under one lock, so two threads cannot both take the
    // last free slot. A thread that already has a context is refused.
    SpinLock::ScopedLock scoped(mExtraContextLock);
    if (mPlatform->GetCurrentContext() || mExtraContextsInUse >= mSettings.extraContexts ||
        !mNativeHandles.extraContext)
        return false;
    if (!mPlatform->MakeContextCurrent(mNativeHandles.extraContext))
        return false;
    ++mExtraContextsInUse;
    return true;
}

bool App::ReleaseExtraContext()
{
    SpinLock::ScopedLock scoped(mExtraContextLock);
    void* current = mPlatform->GetCurrentContext();
    // A thread with no context, or with the main one, holds no extra context to give back, so the
    // count must stay as it is.
    if (!current || current == mNativeHandles.mainContext)
        return false;
    if (!mPlatform->MakeContextCurrent(nullptr))
        return false;
    // The test keeps the count from going below zero when a context was made current without
    // AcquireExtraContext.
    if (mExtraContextsInUse > 0)
        --mExtraContextsInUse;
    return true;
}

void App::SetRemoteController(std::unique_ptr<RemoteController> controller)
{
    mRemoteController = std::move(controller);
}

}  // namespace zkf
