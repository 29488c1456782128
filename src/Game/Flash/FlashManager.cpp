#include "Game/Flash/FlashManager.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "ZKLegacy/Commons.h"
#include "tessel/IDevice.h"

namespace {

FlashManager* sFlashManager = nullptr;

}  // namespace

FlashManager* FlashManager::GetInstance()
{
    if (sFlashManager == nullptr) {
        sFlashManager = new FlashManager();
    }
    return sFlashManager;
}

void FlashManager::DestroyInstance()
{
    delete sFlashManager;
    sFlashManager = nullptr;
}

FlashManager::FlashManager()
{
    ZKLegacy::Api::debug_out("FlashManager::FlashManager");
}

FlashManager::~FlashManager()
{
    ZKLegacy::Api::debug_out("FlashManager::~FlashManager");
}

void FlashManager::Init(const boost::intrusive_ptr<tessel::IDevice>& device, zkf::InputManager* input)
{
    ZKLegacy::Api::debug_out("FlashManager::Init %d %d", device ? 1 : 0, input != nullptr ? 1 : 0);
}

bool FlashManager::LoadMovie(const char* movie, int32_t cursors, int32_t flags)
{
    ZKLegacy::Api::debug_out("FlashManager::LoadMovie %s %" PRId32 " %" PRId32, movie, cursors, flags);
    return true;
}

void FlashManager::SetUpdateFlag(const char* movie, bool update)
{
    ZKLegacy::Api::debug_out("FlashManager::SetUpdateFlag %s %d", movie, update ? 1 : 0);
}

void FlashManager::SetMovieInputEnabled(const char* movie, bool enabled)
{
    ZKLegacy::Api::debug_out("FlashManager::SetMovieInputEnabled %s %d", movie, enabled ? 1 : 0);
}

void FlashManager::Update(int64_t dt)
{
    ZKLegacy::Api::frame_trace("FlashManager::Update %" PRId64, dt);
}

void FlashManager::Render()
{
    ZKLegacy::Api::frame_trace("FlashManager::Render");
}

void FlashManager::SetVisible(const char* movie, const char* clip, bool visible)
{
    // Called every sub-step while nitro burns: a frame trace, seen by trace
    // sinks only.
    ZKLegacy::Api::frame_trace("FlashManager::SetVisible %s %s %d", movie, clip, visible ? 1 : 0);
    std::pair<std::string, std::string> key(movie != nullptr ? movie : "", clip != nullptr ? clip : "");
    if (visible) {
        m_visible.insert(std::move(key));
    } else {
        m_visible.erase(key);
    }
}

bool FlashManager::IsVisible(const char* movie, const char* clip) const
{
    return m_visible.count({movie != nullptr ? movie : "", clip != nullptr ? clip : ""}) != 0;
}

void FlashManager::GotoFrame(const char* movie, const char* clip, int32_t frame, bool play)
{
    ZKLegacy::Api::debug_out("FlashManager::GotoFrame %s %s %" PRId32 " %d", movie, clip, frame, play ? 1 : 0);
}

void FlashManager::GotoLabel(const char* movie, const char* clip, const char* label, bool play)
{
    ZKLegacy::Api::debug_out("FlashManager::GotoLabel %s %s %s %d", movie, clip, label, play ? 1 : 0);
}

swfcore::RenderFX* FlashManager::GetMovie(const char* movie)
{
    ZKLegacy::Api::frame_trace("FlashManager::GetMovie %s", movie);
    return nullptr;
}

void FlashManager::SetText(const char* movie, const char* clip, const char* text)
{
    // The race's timer and speedometer texts change every frame.
    ZKLegacy::Api::frame_trace("FlashManager::SetText %s %s %s", movie, clip, text);
}

void FlashManager::ReplaceTexture(const char* movie, const char* bitmap, tessel::video::ITexture* texture)
{
    ZKLegacy::Api::debug_out("FlashManager::ReplaceTexture %s %s %d", movie, bitmap, texture != nullptr ? 1 : 0);
}

void FlashManager::ReplaceTextureByName(const char* movie, const char* bitmap, const char* textureName)
{
    ZKLegacy::Api::debug_out("FlashManager::ReplaceTextureByName %s %s %s", movie, bitmap, textureName);
}

void FlashManager::ShowMovie(const char* movie)
{
    ZKLegacy::Api::debug_out("FlashManager::ShowMovie %s", movie);
}

void FlashManager::HideMovie(const char* movie)
{
    ZKLegacy::Api::debug_out("FlashManager::HideMovie %s", movie);
}

swfcore::CharacterHandle FlashManager::GetCharacterHandle(const char* movie, const char* clip)
{
    ZKLegacy::Api::frame_trace("FlashManager::GetCharacterHandle %s %s", movie, clip);
    return swfcore::CharacterHandle();
}

void FlashManager::SetHtmlText(const char* movie, const char* clip, const char* html)
{
    // The speedometer changes every frame.
    ZKLegacy::Api::frame_trace("FlashManager::SetHtmlText %s %s %s", movie, clip, html);
}

swfcore::ASValue FlashManager::InvokeRootFunction(const char* movie, const char* function,
                                                  const swfcore::ASValue* arguments, int32_t count)
{
    // The call as the script reads it: strings quoted, numbers as numbers.
    std::string call = function != nullptr ? function : "";
    call += '(';
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0) {
            call += ", ";
        }
        const swfcore::ASValue& argument = arguments[i];
        if (argument.isString()) {
            call += '"';
            call += argument.toCString();
            call += '"';
            continue;
        }
        char number[32];
        std::snprintf(number, sizeof number, "%g", argument.toNumber());
        call += number;
    }
    call += ')';
    ZKLegacy::Api::frame_trace("FlashManager::InvokeRootFunction %s %s", movie, call.c_str());
    const auto found = m_rootAnswers.find({movie != nullptr ? movie : "", function != nullptr ? function : ""});
    return found != m_rootAnswers.end() ? found->second : swfcore::ASValue();
}

void FlashManager::SetRootFunctionAnswer(const char* movie, const char* function, const swfcore::ASValue& answer)
{
    m_rootAnswers[{movie != nullptr ? movie : "", function != nullptr ? function : ""}] = answer;
}
