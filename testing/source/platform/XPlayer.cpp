/*
 * Runs a program in the background and plays it from outside through the X server: finds its
 * window by size, fakes mouse and keyboard input, reads its pixels and asks it to close. Connect
 * comes first, since it opens the display the other XPlayer methods use, and FindWindow must
 * succeed before MoveTo, Grab and Close, which work on mWindow. Button and Key name no window: the
 * server delivers them by pointer position and focus. BackgroundCommand looks after the process
 * alone and shares no state with XPlayer.
 */
#include "zktest/XPlayer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cstdint>

extern char** environ;

namespace zktest {

namespace {

Display* Server(void* display)
{
    return static_cast<Display*>(display);
}

// Counts the zero bits below a colour mask: 0xFF0000 gives 16 and 0xFF gives 0. An empty mask
// gives 0 instead of looping for ever.
int Shift(unsigned long mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

}  // namespace

bool BackgroundCommand::Start(const std::string& command)
{
    // One object holds one child, so an earlier command is ended before its process id is
    // overwritten.
    Stop();
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        mPid = -1;
        return false;
    }
    mPid = pid;
    mStatus = -1;
    return true;
}

bool BackgroundCommand::Exited()
{
    if (mPid <= 0) {
        return true;
    }
    int status = 0;
    // WNOHANG makes this a poll: waitpid answers 0 while the child still runs.
    if (waitpid(mPid, &status, WNOHANG) != mPid) {
        return false;
    }
    // Follows the shell's convention for signals: a child killed by signal 9 gives 137.
    mStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Once reaped, the id may be given to another process, so it is forgotten before Stop could
    // send it a signal.
    mPid = -1;
    return true;
}

void BackgroundCommand::Stop()
{
    // Exited reaps a child that has already ended and keeps its status; only a running one is
    // killed, and then waited for so that no zombie stays.
    if (mPid > 0 && !Exited()) {
        kill(mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
        mPid = -1;
    }
}

XPlayer::~XPlayer()
{
    if (mDisplay != nullptr) {
        XCloseDisplay(Server(mDisplay));
    }
}

bool XPlayer::Connect()
{
    // A window may go between listing it and asking about it (a program
    // makes its window anew when it sets a video mode): such a request
    // fails, which is no reason to end the test.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    mDisplay = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    // Without the XTEST extension the fake input below cannot work, so an open display alone is
    // not enough.
    return mDisplay != nullptr && XTestQueryExtension(Server(mDisplay), &event, &error, &major, &minor);
}

bool XPlayer::FindWindow(int width, int height)
{
    Display* display = Server(mDisplay);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // Only direct children of the root window are looked at. The server lists them from bottom to
    // top, so the last match kept below is the topmost.
    if (display == nullptr || !XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        return false;
    }
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        // Unmapped windows are passed over, since they cannot be grabbed.
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            attributes.width == width && attributes.height == height) {
            mWindow = children[i];
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return mWindow != 0;
}

void XPlayer::MoveTo(int x, int y)
{
    Display* display = Server(mDisplay);
    int screenX = 0, screenY = 0;
    Window child = 0;
    // The fake motion takes screen coordinates, while x and y count from the window's corner: with
    // the window at (100, 50), (10, 5) becomes (110, 55).
    XTranslateCoordinates(display, mWindow, DefaultRootWindow(display), x, y, &screenX, &screenY, &child);
    XTestFakeMotionEvent(display, -1, screenX, screenY, CurrentTime);
    // Waits until the server has handled the request, so that a following Button acts at the new
    // position.
    XSync(display, False);
}

void XPlayer::Button(int button, bool down)
{
    XTestFakeButtonEvent(Server(mDisplay), static_cast<unsigned int>(button), down ? True : False, CurrentTime);
    XSync(Server(mDisplay), False);
}

bool XPlayer::Key(const std::string& name, bool down)
{
    Display* display = Server(mDisplay);
    const KeySym symbol = XStringToKeysym(name.c_str());
    const KeyCode code = symbol != NoSymbol ? XKeysymToKeycode(display, symbol) : 0;
    // Zero covers both an unknown key name and a symbol that no key of the current keyboard makes;
    // nothing is sent then.
    if (code == 0) {
        return false;
    }
    XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
    XSync(display, False);
    return true;
}

RgbFrame XPlayer::Grab(int width, int height) const
{
    RgbFrame frame;
    XImage* image = XGetImage(Server(mDisplay), mWindow, 0, 0, static_cast<unsigned int>(width),
                              static_cast<unsigned int>(height), AllPlanes, ZPixmap);
    // The request fails, for example, when the area reaches outside the window; the caller then
    // gets a frame without pixels.
    if (image == nullptr) {
        return frame;
    }
    frame.width = width;
    frame.height = height;
    frame.rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            uint8_t* out = frame.rgb.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 3;
            // The image's own masks say where each channel lies: with a red mask of 0xFF0000, the
            // pixel 0x336699 gives 0x33.
            out[0] = static_cast<uint8_t>((pixel & image->red_mask) >> Shift(image->red_mask));
            out[1] = static_cast<uint8_t>((pixel & image->green_mask) >> Shift(image->green_mask));
            out[2] = static_cast<uint8_t>((pixel & image->blue_mask) >> Shift(image->blue_mask));
        }
    }
    XDestroyImage(image);
    return frame;
}

void XPlayer::Close()
{
    Display* display = Server(mDisplay);
    XEvent event{};
    // This is the message a window manager sends when its close button is pressed, so the program
    // can shut down in its own way instead of being killed.
    event.xclient.type = ClientMessage;
    event.xclient.window = mWindow;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the message goes to the client that created the window.
    XSendEvent(display, mWindow, False, NoEventMask, &event);
    XSync(display, False);
}

}  // namespace zktest
