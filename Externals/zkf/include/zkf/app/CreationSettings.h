#pragma once

#include <cstdint>

namespace zkf {

// Integer fields holding this value have not been chosen by the game.
constexpr int32_t CREATION_UNSET = 0x12345678;

// At most this many OpenGL contexts share objects with the main one.
constexpr int32_t ZKF_MAX_EXTRA_CONTEXT = 1;

// Renderer bits that ask for an OpenGL window.
constexpr int32_t RENDERER_OPENGL_MASK = 4 | 8 | 16;

// How the game wants its window and OpenGL context. Copied by value; the
// game fills it in its App::Init override before calling the base.
struct CreationSettings {
    static constexpr int APP_NAME_CAPACITY = 580;

    int32_t x = CREATION_UNSET;
    int32_t y = CREATION_UNSET;
    int32_t width = CREATION_UNSET;   // unset: the device profile's width
    int32_t height = CREATION_UNSET;  // unset: the device profile's height
    bool createWindow = false;
    bool vsync = false;  // false sets the swap interval to 0
    bool reservedFlag1 = false;
    bool stencil = false;  // an 8-bit stencil buffer (the shadow passes clear it to 127)
    bool fullscreen = false;
    bool noFrame = false;
    bool extraModeFlag = false;  // adds 0x40 to the video-mode flags
    int32_t reservedValue1 = 1;
    bool reservedFlag2 = true;
    bool reservedFlag3 = false;
    bool startDebugger = true;            // also allows the debugger tool key chord
    const char* deviceProfile = nullptr;  // used when none was chosen at start-up
    float scale = 1.0f;                   // logical to device coordinates
    int32_t renderer = 4;                 // bit set; see RENDERER_OPENGL_MASK
    uint8_t colorBits = 16;               // 16: 4 bits per channel, else 8
    uint8_t depthBits = 16;
    int32_t multisample = 0;  // 0 none, 1 two, 2-3 four, 4 eight, 5+ sixteen samples
    int32_t reservedValue2 = 0;
    bool presentFrames = false;  // SwapBuffers presents only when set
    int32_t extraContexts = 0;   // at most ZKF_MAX_EXTRA_CONTEXT
    bool reservedFlag4 = true;
    int32_t orientation = 0;                      // 1, 2, 4 or 8; applied when supportedOrientations != 0
    uint32_t supportedOrientations = 0;           // 0 keeps the application's mask
    char appName[APP_NAME_CAPACITY] = "appname";  // window caption
    // Filled in by the window: the stencil bits the OpenGL context really
    // has, which may differ from what was asked for.
    uint8_t stencilBits = 0;

    bool HasPosition() const { return x != CREATION_UNSET && y != CREATION_UNSET; }
    bool WantsOpenGL() const { return (renderer & RENDERER_OPENGL_MASK) != 0; }
    // The SDL multisample count for `multisample`; 0 for none.
    static int SampleCount(int32_t multisample);
    // Copies at most APP_NAME_CAPACITY - 1 bytes.
    void SetAppName(const char* name);
};

}  // namespace zkf
