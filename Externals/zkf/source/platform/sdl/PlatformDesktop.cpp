/*
 * Hosts an application in one X11 window through SDL 1.2, with GLX for the OpenGL contexts.
 * CreateWindow starts SDL video, sets the mode and stores the resulting display, window and
 * context in the application's NativeHandles, which the context calls read afterwards. Pump then
 * turns window events into DisplayEvents and updates the debugger, and Quit undoes the start-up.
 * mSurface being null stands for having no window, while mOwnsVideo says whether SDL video has to
 * be shut down; window index 0 is the one that exists.
 */
#include "platform/sdl/PlatformDesktop.h"

#include "zkf/app/App.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/app/CreationSettings.h"
#include "zkf/app/DeviceProperties.h"
#include "zkf/app/DeviceSpec.h"
#include "zkf/app/Main.h"
#include "zkf/app/Properties.h"
#include "zkf/debugger/Debugger.h"
#include "zkf/devtools/MacroModule.h"
#include "zkf/event/AppEvents.h"
#include "zkf/event/EventManager.h"
#include "zkf/input/InputManager.h"
#include "zkf/input/Keyboard.h"
#include "zkf/io/FsLocations.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace zkf {

namespace {

// Framework key codes of the debugger tool chord.
constexpr int kDebuggerToolKey = 40;
// Pump launches the debugger tool when the tool key is released with neither this key nor the next
// one down.
constexpr int kLeftCtrlKey = 93;
constexpr int kLeftShiftKey = 99;

// Every event but the keyboard and mouse ones, which the input pump takes.
constexpr uint32_t WINDOW_EVENT_MASK = 0xFFFFFF83u;

constexpr uint32_t EXTRA_MODE_FLAG = 0x40;

Display* AsDisplay(void* handle)
{
    return static_cast<Display*>(handle);
}

// X ids are integers kept in pointer-typed handles; the step through uintptr_t matches the
// pointer's width, and FromXid is the reverse.
GLXDrawable AsDrawable(void* handle)
{
    return static_cast<GLXDrawable>(reinterpret_cast<uintptr_t>(handle));
}

void* FromXid(XID id)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(id));
}

// Carries a single size pair, narrowed to 16 bits, so width and height must stay within 32767.
// `send` picks SendEvent over PostEvent; without an event manager nothing happens.
void PostDisplayEvent(EventManager* events, uint8_t kind, int32_t width, int32_t height, bool send)
{
    if (!events)
        return;
    DisplayEvent event;
    event.mKind = kind;
    event.mSizeCount = 1;
    event.mSizes[0][0] = static_cast<int16_t>(width);
    event.mSizes[0][1] = static_cast<int16_t>(height);
    if (send)
        events->SendEvent(event);
    else
        events->PostEvent(event);
}

// Has to run before SDL_SetVideoMode, which reads these attributes when it creates the context;
// later changes do not reach an existing one.
void SetGlAttributes(const CreationSettings& settings, int samples)
{
    // Four channels of 4 bits make up 16-bit colour; other depths get 8 bits a channel.
    const int channel = settings.colorBits == 16 ? 4 : 8;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, channel);
    if (!settings.vsync)
        SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, settings.depthBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Eight bits: the shadow passes clear the stencil to 127 and count up
    // from there, which a 1-bit buffer cannot hold.
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, settings.stencil ? 8 : 0);
    // Zero samples writes both attributes back to 0, which the retry in OpenVideoMode relies on to
    // drop an earlier request.
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
}

const char* GlString(GLenum name)
{
    // glGetString returns null on an error; the empty string keeps a null from reaching
    // SetProperty.
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// How often a connection to the X server is tried before giving up.
constexpr int VIDEO_INIT_ATTEMPTS = 5;

// Starts SDL video on X11: the OpenGL context is reached through GLX, which
// no other SDL 1.2 driver offers. A busy X server refuses new connections
// now and then (EAGAIN, reset), so a display that is set is tried a few
// times before the failure is reported.
bool InitVideo()
{
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    // A driver already named in the environment is kept, and then gets a single attempt.
    const bool pickX11 = !chosen || !*chosen;
    if (pickX11)
        setenv("SDL_VIDEODRIVER", "x11", 1);
    const char* display = std::getenv("DISPLAY");
    const int attempts = pickX11 && display && *display ? VIDEO_INIT_ATTEMPTS : 1;
    bool started = false;
    for (int attempt = 1; attempt <= attempts && !started; ++attempt) {
        started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (!started && attempt < attempts) {
            // The pause grows with each failure: 20, 40, 60 and 80 ms, so five attempts wait 200
            // ms in all.
            const timespec pause = {0, 20000000L * attempt};
            nanosleep(&pause, nullptr);
        }
    }
    if (!started)
        std::fprintf(stderr, "SDL_Init(video) failed: %s\n", SDL_GetError());
    // Takes back the value set above, so that child processes do not inherit the choice.
    if (pickX11)
        unsetenv("SDL_VIDEODRIVER");
    return started;
}

// The framework's own debugger modules sit above the host, which cannot name
// them: they join it here, once it has started.
void RegisterMacroModule()
{
    debugger::Debugger* host = debugger::Debugger::GetInstance();
    // Looked up first because the debugger outlives one application, and a later CreateWindow in
    // the same process would otherwise register the module again.
    if (debugger::MacroModule* macro = debugger::MacroModule::GetInstance(); host->FindModule("MACRO") != macro)
        host->RegisterModule(macro);
}

}  // namespace

std::unique_ptr<Platform> Platform::CreateForProcess(App* app, int flags)
{
    return std::make_unique<PlatformDesktop>(app, flags);
}

PlatformDesktop::PlatformDesktop(App* app, int flags) : Platform(app, flags)
{
    // The property store, the globals and the file system are each checked, so a missing one skips
    // its own step and the rest still runs; argv0 is null when there are no arguments.
    if (Properties* properties = Properties::GetInstance()) {
        DeviceProperties::SetDevice(*properties);
        DeviceProperties::SetLocale(*properties);
    }
    AppGlobals* globals = AppGlobals::GetInstance();
    const char* argv0 = globals && globals->GetArgc() > 0 ? globals->GetArgv()[0] : nullptr;
    if (Fs* fs = app->GetFs())
        FsLocations::Setup(*fs, argv0, flags, FsEnvironment::FromProcess());
}

PlatformDesktop::~PlatformDesktop()
{
    // Quit may have run already; mStartedDebugger and mOwnsVideo are cleared by it, so the second
    // call does nothing.
    Quit();
}

const char* PlatformDesktop::GetDeviceName() const
{
    return GetDeviceSpec().name;
}

bool PlatformDesktop::OpenVideoMode(CreationSettings& settings, int32_t width, int32_t height)
{
    const bool opengl = settings.WantsOpenGL();
    int samples = CreationSettings::SampleCount(settings.multisample);
    if (opengl)
        SetGlAttributes(settings, samples);
    // A depth of 0 asks SDL for the display's current one.
    mSurface = SDL_SetVideoMode(width, height, 0, mVideoFlags);
    if (!mSurface && opengl && samples > 0) {
        // Many servers (Xvfb among them) offer no multisampled visual.
        std::fprintf(stderr, "SDL_SetVideoMode with %d samples failed (%s); retrying without\n", samples,
                     SDL_GetError());
        SetGlAttributes(settings, 0);
        mSurface = SDL_SetVideoMode(width, height, 0, mVideoFlags);
    }
    if (!mSurface) {
        std::fprintf(stderr, "SDL_SetVideoMode(%d, %d) failed: %s\n", width, height, SDL_GetError());
        return false;
    }
    // The surface's size is recorded and not the requested one, since SDL may settle on another
    // mode.
    mWidth = mSurface->w;
    mHeight = mSurface->h;
    // Reset first, so a window without OpenGL or a failed query reports no stencil bits. The value
    // is what the context really has, which may differ from the 8 requested, capped at 255 to fit
    // the byte.
    settings.stencilBits = 0;
    int stencilBits = 0;
    if (opengl && SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencilBits) == 0 && stencilBits > 0)
        settings.stencilBits = static_cast<uint8_t>(stencilBits > 255 ? 255 : stencilBits);
    return true;
}

// Opens the window if the settings ask for one, then does the steps that apply with or without it:
// GL properties, orientation and debugger. A failure returns false without cleaning up here; what
// was started is released by Quit, which the destructor also calls.
bool PlatformDesktop::CreateWindow(CreationSettings& settings)
{
    NativeHandles& handles = mApp->GetNativeHandlesForPlatform();
    handles.window = nullptr;
    handles.secondWindow = nullptr;

    if (settings.createWindow) {
        // Xlib wants this before any other Xlib call in the process, and extra contexts may be
        // used from other threads; InitVideo below opens the display.
        XInitThreads();
        if (!InitVideo())
            return false;
        // Set as soon as video runs, so that a failure further down still leads Quit to shut it
        // down.
        mOwnsVideo = true;

        int32_t x = settings.x;
        int32_t y = settings.y;
        // A position held by the platform wins over the one in the settings, separately for x and
        // y.
        if (GetWindowPositionX() != CREATION_UNSET)
            x = GetWindowPositionX();
        if (GetWindowPositionY() != CREATION_UNSET)
            y = GetWindowPositionY();

        // A profile name that is already set is kept; the settings' one is stored before the
        // device spec is fetched.
        if (GetDeviceProfileName()[0] == '\0' && settings.deviceProfile)
            SetDeviceProfileName(settings.deviceProfile);
        const DeviceSpec& spec = GetDeviceSpec();
        // Each dimension falls back by itself: a width of 1280 with the height unset gives 1280 by
        // the spec's height.
        const int32_t width = settings.width != CREATION_UNSET ? settings.width : spec.width;
        const int32_t height = settings.height != CREATION_UNSET ? settings.height : spec.height;

        mVideoFlags = SDL_HWSURFACE | SDL_RESIZABLE;
        if (settings.fullscreen)
            mVideoFlags |= SDL_FULLSCREEN;
        if (settings.noFrame)
            mVideoFlags |= SDL_NOFRAME;
        if (settings.WantsOpenGL())
            mVideoFlags |= SDL_OPENGL;
        if (settings.extraModeFlag)
            mVideoFlags |= EXTRA_MODE_FLAG;
        SDL_WM_SetCaption(settings.appName, nullptr);

        EventManager* events = mApp->GetEventManager();
        // Goes out before the mode is set and carries the requested size; the created event below
        // carries the size SDL really gave.
        PostDisplayEvent(events, DISPLAY_WINDOW_CREATING, width, height, true);

        // SDL reads the position from the environment; a position this
        // process set for an earlier window must not place a later one.
        static bool sPositionSet = false;
        // Both coordinates are needed: with x at 100 and y unset, no position is passed on.
        if (x != CREATION_UNSET && y != CREATION_UNSET) {
            char position[64];
            std::snprintf(position, sizeof(position), "%d,%d", x, y);
            setenv("SDL_VIDEO_WINDOW_POS", position, 1);
            sPositionSet = true;
        } else if (sPositionSet) {
            unsetenv("SDL_VIDEO_WINDOW_POS");
            sPositionSet = false;
        }
        if (!OpenVideoMode(settings, width, height))
            return false;
        PostDisplayEvent(events, DISPLAY_WINDOW_CREATED, mSurface->w, mSurface->h, false);

        SDL_SysWMinfo info;
        // SDL_GetWMInfo compares this version with its own before it fills the struct, so it must
        // be set first.
        SDL_VERSION(&info.version);
        if (SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11) {
            std::fprintf(stderr, "SDL_GetWMInfo failed: %s\n", SDL_GetError());
            return false;
        }
        handles.display = info.info.x11.display;
        handles.window = FromXid(info.info.x11.window);
        handles.mainSurface = handles.window;
        if (settings.WantsOpenGL()) {
            // SDL leaves its new context current on the calling thread, which is how the main
            // context is found.
            handles.mainContext = glXGetCurrentContext();
            if (!handles.mainContext) {
                std::fprintf(stderr, "No OpenGL context was created for the window\n");
                return false;
            }
            // The wish is replaced by the number created, so later readers of the settings see
            // what exists.
            settings.extraContexts = CreateExtraContexts(settings.extraContexts);
        }
    }

    // Stands outside the window block, so a context that was already current when no window is
    // requested gets its properties recorded too.
    if (glXGetCurrentContext()) {
        if (Properties* properties = Properties::GetInstance()) {
            properties->SetProperty("gfx.gl.vendor", GlString(GL_VENDOR));
            properties->SetProperty("gfx.gl.version", GlString(GL_VERSION));
            properties->SetProperty("gfx.gl.renderer", GlString(GL_RENDERER));
        }
    }
    if (settings.supportedOrientations != 0)
        mApp->SetOrientation(settings.orientation);
    // The result decides whether Quit stops the debugger's network later.
    if (settings.startDebugger)
        mStartedDebugger = debugger::Debugger::GetInstance()->Start(settings.renderer);
    if (settings.startDebugger)
        RegisterMacroModule();
    return true;
}

int32_t PlatformDesktop::CreateExtraContexts(int32_t wanted)
{
    NativeHandles& handles = mApp->GetNativeHandlesForPlatform();
    Display* display = AsDisplay(handles.display);
    // Sharing needs the main context, so CreateWindow fills the handles before calling this.
    if (!display || !handles.mainContext || wanted <= 0)
        return 0;
    // The visual of the window itself, so the context can be made current on
    // it from any thread.
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, AsDrawable(handles.window), &attributes))
        return 0;
    XVisualInfo pattern = {};
    // The id alone identifies the visual, and XGetVisualInfo turns it into the XVisualInfo that
    // glXCreateContext takes.
    pattern.visualid = XVisualIDFromVisual(attributes.visual);
    int found = 0;
    XVisualInfo* visual = XGetVisualInfo(display, VisualIDMask, &pattern, &found);
    if (!visual)
        return 0;
    int32_t created = 0;
    // Only one slot exists for extra contexts.
    for (int32_t i = 0; i < wanted && i < ZKF_MAX_EXTRA_CONTEXT; ++i) {
        // The third argument makes the new context share objects such as textures with the main
        // one; True asks for direct rendering.
        GLXContext context = glXCreateContext(display, visual, static_cast<GLXContext>(handles.mainContext), True);
        if (!context) {
            std::fprintf(stderr, "Extra OpenGL context %d could not be created\n", i);
            break;
        }
        handles.extraContext = context;
        ++created;
    }
    // The list belongs to the caller, and the contexts no longer need it once they are created.
    XFree(visual);
    return created;
}

// Destroys just the extra context, because the main one belongs to SDL. It needs the display still
// open, so Quit calls it before shutting video down.
void PlatformDesktop::DestroyContexts()
{
    NativeHandles& handles = mApp->GetNativeHandlesForPlatform();
    if (handles.extraContext && handles.display) {
        glXDestroyContext(AsDisplay(handles.display), static_cast<GLXContext>(handles.extraContext));
    }
    handles.extraContext = nullptr;
}

void PlatformDesktop::Pump()
{
    // Without a surface SDL's queue is left untouched, but the debugger part below still runs.
    if (mSurface) {
        SDL_PumpEvents();
        SDL_Event event;
        // Takes matching events one at a time until none is left. Those that are neither quit nor
        // resize are dropped here, while keyboard and mouse events stay queued.
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, WINDOW_EVENT_MASK) > 0) {
            if (event.type == SDL_QUIT) {
                // Closing is a request: the window and its handles stay until Quit.
                mApp->RequestQuit();
                PostDisplayEvent(mApp->GetEventManager(), DISPLAY_WINDOW_CLOSING, 0, 0, false);
            } else if (event.type == SDL_VIDEORESIZE) {
                // Only the size is noted. Setting the video mode again would replace the OpenGL
                // context and its objects.
                mWidth = event.resize.w;
                mHeight = event.resize.h;
                PostDisplayEvent(mApp->GetEventManager(), DISPLAY_WINDOW_RESIZED, mWidth, mHeight, false);
            }
        }
    }
    if (mApp->GetCreationSettings().startDebugger) {
        InputManager* input = mApp->GetInputManager();
        Keyboard* keyboard = input ? input->GetKeyboard(0) : nullptr;
        // Tests the release, so holding the key down does not launch the tool repeatedly.
        if (keyboard && keyboard->GetButton(kDebuggerToolKey).WasReleased() &&
            !keyboard->GetButton(kLeftCtrlKey).IsDown() && !keyboard->GetButton(kLeftShiftKey).IsDown())
            debugger::Debugger::GetInstance()->LaunchTool();
    }
    // Runs on every pump, even when the settings did not start the debugger.
    debugger::Debugger::GetInstance()->Update();
}

void PlatformDesktop::Quit()
{
    // The debugger lives for the process and starts once per application:
    // the next one (a program may run several in turn) starts it again.
    if (mStartedDebugger) {
        debugger::Debugger::GetInstance()->StopNetwork();
        mStartedDebugger = false;
    }
    if (!mOwnsVideo)
        return;
    // The order matters: the extra context goes first while the display handle is valid, then the
    // handles are cleared, and SDL closes the window and display last.
    DestroyContexts();
    NativeHandles& handles = mApp->GetNativeHandlesForPlatform();
    handles.window = nullptr;
    handles.mainSurface = nullptr;
    handles.mainContext = nullptr;
    handles.display = nullptr;
    // Forgotten and not freed, since the video surface belongs to SDL.
    mSurface = nullptr;
    mWidth = 0;
    mHeight = 0;
    mOwnsVideo = false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void PlatformDesktop::SwapBuffers(int window)
{
    // With presentFrames off the frame is still drawn but not shown.
    if (!mApp->GetCreationSettings().presentFrames || window != 0 || !mSurface)
        return;
    SDL_GL_SwapBuffers();
}

bool PlatformDesktop::MakeMainContextCurrent(int window)
{
    const NativeHandles& handles = mApp->GetNativeHandles();
    if (window != 0 || !handles.window || !handles.mainContext)
        return false;
    // GLX answers with an X Bool, which is compared with True to give a C++ bool.
    return glXMakeCurrent(AsDisplay(handles.display), AsDrawable(handles.window),
                          static_cast<GLXContext>(handles.mainContext)) == True;
}

bool PlatformDesktop::MakeContextCurrent(void* context)
{
    const NativeHandles& handles = mApp->GetNativeHandles();
    if (!handles.display)
        return false;
    // A null context releases the thread's current one; GLX requires the drawable to be None along
    // with it.
    if (!context)
        return glXMakeCurrent(AsDisplay(handles.display), None, nullptr) == True;
    if (!handles.window)
        return false;
    // A context can be current on one thread at a time, so this fails while another thread still
    // holds it.
    return glXMakeCurrent(AsDisplay(handles.display), AsDrawable(handles.window), static_cast<GLXContext>(context)) ==
           True;
}

void* PlatformDesktop::GetCurrentContext() const
{
    return glXGetCurrentContext();
}

void PlatformDesktop::GetRawWindowSize(int32_t& width, int32_t& height, int window) const
{
    // An unknown window or none at all reads as 0 by 0, so callers do not see a stale size.
    if (window != 0 || !mSurface) {
        width = 0;
        height = 0;
        return;
    }
    width = mWidth;
    height = mHeight;
}

int32_t PlatformDesktop::GetWindowStatus(int window) const
{
    return window == 0 && mSurface ? 0 : -1;
}

bool PlatformDesktop::SetClientSize(int32_t width, int32_t height)
{
    // X refuses a window dimension of 0, so sizes below 1 are turned away before any request is
    // made.
    if (!mSurface || width < 1 || height < 1)
        return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11)
        return false;
    // SDL draws into a child of the window the window manager sees; both
    // take the new size. A resize keeps a window's position, and a window
    // manager keeps the frame's top-left corner (north-west gravity).
    info.info.x11.lock_func();
    Display* display = info.info.x11.display;
    const auto w = static_cast<unsigned int>(width);
    const auto h = static_cast<unsigned int>(height);
    // The two ids may be the same window, which then needs just one resize.
    if (info.info.x11.wmwindow != info.info.x11.window)
        XResizeWindow(display, info.info.x11.wmwindow, w, h);
    XResizeWindow(display, info.info.x11.window, w, h);
    // Sends the buffered requests and waits until the server has handled them; False keeps the
    // events already queued.
    XSync(display, False);
    info.info.x11.unlock_func();
    // Recorded at once, so GetRawWindowSize gives the new size before the resize event reaches
    // Pump.
    mWidth = width;
    mHeight = height;
    return true;
}

}  // namespace zkf
