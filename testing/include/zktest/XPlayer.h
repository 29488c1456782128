#pragma once

#include <string>

#include "zktest/RgbFrame.h"

namespace zktest {

// A program a test starts in the background from a shell command line
// (which should exec the program, so that the child is the program itself)
// and watches; a run still going when the object ends is killed.
class BackgroundCommand {
public:
    BackgroundCommand() = default;
    ~BackgroundCommand() { Stop(); }
    BackgroundCommand(const BackgroundCommand&) = delete;
    BackgroundCommand& operator=(const BackgroundCommand&) = delete;

    bool Start(const std::string& command);
    // True once the program has ended (or never started); Status() then
    // tells how: its exit status, or 128 plus the signal that ended it.
    bool Exited();
    int Status() const { return mStatus; }
    void Stop();

private:
    int mPid = -1;
    int mStatus = -1;
};

// A player's mouse and keyboard on one window of the test's X server,
// through the XTest extension, as a real pointer and keys would reach it,
// and the window's pixels as the server has them.
class XPlayer {
public:
    XPlayer() = default;
    ~XPlayer();
    XPlayer(const XPlayer&) = delete;
    XPlayer& operator=(const XPlayer&) = delete;

    // Opens the display of DISPLAY; false without one or without XTest.
    bool Connect();
    // Takes the shown top-level window of that size (the only one on a
    // test's private server); false while there is none.
    bool FindWindow(int width, int height);
    void ForgetWindow() { mWindow = 0; }

    // The pointer to a point of the window, in its pixels.
    void MoveTo(int x, int y);
    // Button 1 is the left one.
    void Button(int button, bool down);
    // A key by its X name ("space", "Control_L", "Left", "e"); false for a
    // name the server has no key for.
    bool Key(const std::string& name, bool down);
    // The window's pixels, `width` x `height` from its corner; empty when
    // the server gives none.
    RgbFrame Grab(int width, int height) const;
    // The window manager's close request (WM_DELETE_WINDOW), as the close
    // button of the window's frame sends it.
    void Close();

private:
    void* mDisplay = nullptr;
    unsigned long mWindow = 0;
};

}  // namespace zktest
