/*
 * Settles the window size before the window is made. A size from the command line or the
 * environment is used at once; otherwise a window offers presets and two text fields, and a
 * temporary selector turns the answer into a size. Width and height are changed only by a valid
 * choice, so the caller's defaults survive the rest.
 */
#include "Game/Device/ResolutionSelector.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/ResolutionSelectorWindow.h"
#include "zkf/app/AppGlobals.h"

namespace {

// Only the first kFieldReadLength characters count. Text without a number gives 0, which Select
// turns down.
int32_t ReadField(const std::string& text)
{
    return std::atoi(text.substr(0, ResolutionSelector::kFieldReadLength).c_str());
}

}  // namespace

bool ResolutionSelector::Press(int32_t id)
{
    for (const Preset& preset : kPresets) {
        if (preset.id == id) {
            m_width = preset.width;
            m_height = preset.height;
            m_chosen = true;
            return true;
        }
    }
    return false;
}

void ResolutionSelector::Select(const std::string& typedWidth, const std::string& typedHeight)
{
    const int32_t width = ReadField(typedWidth);
    const int32_t height = ReadField(typedHeight);
    // One bad field discards both, so a typed width is never paired with an old height.
    if (width <= 0 || height <= 0) {
        return;
    }
    m_width = std::clamp(width, kMinSize, kMaxSize);
    m_height = std::clamp(height, kMinSize, kMaxSize);
    m_chosen = true;
}

void ResolutionSelector::Apply(int32_t& width, int32_t& height) const
{
    if (!m_chosen) {
        return;
    }
    width = m_width;
    height = m_height;
}

// "1280x720" stops at the x with 1280, then reads 720 up to the end of the text. The outputs are
// written only after every check has passed.
bool ResolutionSelector::ParseSize(const char* text, int32_t& width, int32_t& height)
{
    if (text == nullptr) {
        return false;
    }
    char* end = nullptr;
    const long w = std::strtol(text, &end, 10);
    if (end == text || (*end != 'x' && *end != 'X')) {
        return false;
    }
    const char* second = end + 1;
    const long h = std::strtol(second, &end, 10);
    // Up to four times kMaxSize is accepted, and the size is not clamped as typed sizes are.
    if (end == second || *end != '\0' || w <= 0 || h <= 0 || w > kMaxSize * 4 || h > kMaxSize * 4) {
        return false;
    }
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}

bool ResolutionSelector::ReadPresetSize(int argc, char** argv, const char* environment, int32_t& width, int32_t& height)
{
    for (int i = 1; argv != nullptr && i + 1 < argc; ++i) {
        if (argv[i] != nullptr && std::strcmp(argv[i], "-resolution") == 0) {
            // The first "-resolution" decides: if its value is malformed, the environment is not
            // asked and the window opens.
            return ParseSize(argv[i + 1], width, height);
        }
    }
    return environment != nullptr && environment[0] != '\0' && ParseSize(environment, width, height);
}

void ResolutionSelector::Run(int32_t& width, int32_t& height)
{
    zkf::AppGlobals* globals = zkf::AppGlobals::GetInstance();
    const int argc = globals != nullptr ? globals->GetArgc() : 0;
    char** argv = globals != nullptr ? globals->GetArgv() : nullptr;
    if (ReadPresetSize(argc, argv, std::getenv("ZK_RESOLUTION"), width, height)) {
        return;
    }
    GamePlatform::SelectorButton buttons[kPresetCount];
    for (int i = 0; i < kPresetCount; ++i) {
        const Preset& preset = kPresets[i];
        buttons[i] = {preset.id, preset.label, preset.x, preset.y, kButtonWidth, kButtonHeight};
    }
    const GamePlatform::SelectorAnswer answer =
        GamePlatform::RunResolutionSelectorWindow(buttons, kPresetCount, kSelectId);
    ResolutionSelector selector;
    if (answer.id == kSelectId) {
        selector.Select(answer.typedWidth, answer.typedHeight);
    } else {
        // An id that belongs to no preset chooses nothing, and Apply then keeps the size as it
        // was.
        selector.Press(answer.id);
    }
    selector.Apply(width, height);
}
