#pragma once

#include <cstdint>
#include <string>

// Before the game window exists the tester picks its size from the screens
// of phones and tablets, or types one. The model (presets, typed fields,
// clamping) is here; the window that shows it is the platform's.
class ResolutionSelector {
public:
    struct Preset {
        int32_t id;
        const char* label;
        int32_t x;
        int32_t y;
        int32_t width;
        int32_t height;
    };
    // The buttons of the window, 125 x 30 pixels each.
    static constexpr int32_t kButtonWidth = 125;
    static constexpr int32_t kButtonHeight = 30;
    static constexpr int32_t kPresetCount = 18;
    static constexpr Preset kPresets[kPresetCount] = {
        {0, "2048x1536", 42, 90, 2048, 1536},  {1, "1136x640", 42, 120, 1136, 640},
        {2, "1024x768", 42, 150, 1024, 768},   {3, "960x640", 42, 180, 960, 640},
        {4, "480x320", 42, 210, 480, 320},     {5, "1920x1200", 207, 90, 1920, 1200},
        {6, "1280x800", 207, 120, 1280, 800},  {7, "1280x720", 207, 150, 1280, 720},
        {8, "1024x768", 207, 180, 1024, 768},  {9, "1024x600", 207, 210, 1024, 600},
        {10, "1024x480", 207, 240, 1024, 480}, {11, "960x640", 207, 270, 960, 640},
        {12, "960x540", 207, 300, 960, 540},   {13, "960x480", 207, 330, 960, 480},
        {14, "854x480", 207, 360, 854, 480},   {15, "800x600", 207, 390, 800, 600},
        {16, "800x480", 207, 420, 800, 480},   {17, "480x320", 207, 450, 480, 320}};
    static constexpr int32_t kSelectId = 9999;
    static constexpr int32_t kWindowWidth = 375;
    static constexpr int32_t kWindowHeight = 600;
    // The two typed fields and the "<Select>" button.
    static constexpr int32_t kWidthFieldX = 85, kHeightFieldX = 249, kFieldY = 10, kFieldWidth = 40, kFieldHeight = 20,
                             kSelectX = 125, kSelectY = 10;
    static constexpr int32_t kMinSize = 250;
    static constexpr int32_t kMaxSize = 4500;
    // The fields are read this many characters deep.
    static constexpr size_t kFieldReadLength = 4;

    // A preset button was pressed: its size becomes the choice. False for an
    // id that is not a preset.
    bool Press(int32_t id);
    // "<Select>" with the two typed texts: a size from both (clamped to
    // 250..4500), or no choice when either reads 0 or less.
    void Select(const std::string& typedWidth, const std::string& typedHeight);

    bool IsChosen() const { return m_chosen; }
    // Writes the choice, if any, over `width` and `height`.
    void Apply(int32_t& width, int32_t& height) const;

    // The size given by "-resolution WxH" among the arguments, else by
    // ZK_RESOLUTION; false when neither gives a size.
    static bool ReadPresetSize(int argc, char** argv, const char* environment, int32_t& width, int32_t& height);
    // "WxH" with both numbers positive.
    static bool ParseSize(const char* text, int32_t& width, int32_t& height);

    // The selector before the game window: skipped when the arguments or
    // the environment name a size (which then replaces the default), else the
    // platform's window. Keeps the default when the window is closed.
    static void Run(int32_t& width, int32_t& height);

private:
    bool m_chosen = false;
    int32_t m_width = -1;
    int32_t m_height = -1;
};
