#pragma once

#include "zkf/app/Platform.h"

#include <cstdint>

struct SDL_Surface;

namespace zkf {

// The desktop platform over SDL 1.2 and GLX: chooses the start-up
// directories, records the device facts, opens the window with its OpenGL
// context (and the extra shared contexts), pumps the window's events once per
// frame and presents frames.
class PlatformDesktop : public Platform {
public:
    PlatformDesktop(App* app, int flags);
    ~PlatformDesktop() override;

    const char* GetDeviceName() const override;
    void SwapBuffers(int window) override;

    // False, with SDL's reason printed, when SDL video, the video mode or the
    // OpenGL context cannot be had.
    bool CreateWindow(CreationSettings& settings) override;
    void Pump() override;
    void Quit() override;

    bool MakeMainContextCurrent(int window) override;
    bool MakeContextCurrent(void* context) override;
    void* GetCurrentContext() const override;
    void GetRawWindowSize(int32_t& width, int32_t& height, int window) const override;
    int32_t GetWindowStatus(int window) const override;
    // Resizes the X windows under SDL directly: SDL_SetVideoMode would make
    // a new OpenGL context and lose every GL object.
    bool SetClientSize(int32_t width, int32_t height) override;

    SDL_Surface* GetSurface() const { return mSurface; }
    uint32_t GetVideoFlags() const { return mVideoFlags; }

    // Creates up to `wanted` contexts sharing objects with the main one; each
    // that cannot be made lowers the count. Returns how many exist.
    int32_t CreateExtraContexts(int32_t wanted);

private:
    // Size and flags for SDL_SetVideoMode.
    bool OpenVideoMode(CreationSettings& settings, int32_t width, int32_t height);
    void DestroyContexts();

    SDL_Surface* mSurface = nullptr;
    uint32_t mVideoFlags = 0;
    bool mOwnsVideo = false;
    // True from the debugger's start by this platform to its Quit.
    bool mStartedDebugger = false;
    // Set by SDL_VIDEORESIZE; the surface keeps its creation size otherwise.
    int32_t mWidth = 0;
    int32_t mHeight = 0;
};

}  // namespace zkf
